#pragma once
// Picks the app's camera from the `camera` setting: "synthetic" always uses the synthetic camera,
// "system" only the machine's cameras (GStreamer), "auto" (the default, also for an empty value)
// the machine's cameras, or the synthetic camera while the machine has none; any other value names
// one of the machine's cameras, which is then the only one listed (all of them, with a warning,
// while no camera of that name is connected).

#include <memory>
#include <string>
#include <vector>

#include "platform/Camera.h"

namespace platform {

struct CameraSettings {
    std::string Camera = "auto";           // the `camera` setting
    std::vector<std::string> RearCameras;  // the `rear_cameras` setting: device names facing away
};

std::unique_ptr<Camera> CreateCamera(const CameraSettings& settings);

// The rule of "auto" over any two cameras, so it can be tested without hardware: the devices of
// `system`, or those of `fallback` when `system` lists none; opening goes to the camera that
// listed the name.
std::unique_ptr<Camera> CreateFallbackCamera(std::unique_ptr<Camera> system, std::unique_ptr<Camera> fallback);

// Lists only the device called `name` of `cameras` while it is there, else all of them.
std::unique_ptr<Camera> CreateNamedCamera(std::unique_ptr<Camera> cameras, std::string name);

}  // namespace platform
