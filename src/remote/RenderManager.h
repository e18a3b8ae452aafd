#pragma once
// Capture sizes of the platform's cameras, as the remote camera link reports them.

#include <string>
#include <vector>

#include "platform/Camera.h"

namespace remote {

class RenderManager {
public:
    // The sizes of the named camera (the first camera when `cameraName` is empty) in the
    // platform's order; 640x480, 1280x720, 1920x1080 and 2560x1440 at rate 0 when the platform
    // lists none. Empty when there is no such camera.
    static std::vector<platform::CameraResolution> GetResolutions(platform::Camera& camera,
                                                                  const std::string& cameraName);
};

}  // namespace remote
