#pragma once
// The machine's cameras through GStreamer: devices of class Video/Source from the device monitor,
// their capture sizes and rates from the raw and MJPEG caps they offer, and captures through
// GstCameraCapture. Implements platform::Camera. A webcam faces the user, so every device counts as
// front-facing unless its name is in the list of devices that face away (the `rear_cameras`
// setting).

#include <string>
#include <vector>

#include "platform/Camera.h"

typedef struct _GstCaps GstCaps;

namespace platform {

class GstCamera final : public Camera {
public:
    explicit GstCamera(std::vector<std::string> rearCameras = {});

    std::vector<CameraDevice> Devices() override;
    CameraOpenResult Open(const std::string& name, int width, int height,
                                                        int refreshRate) override;

    // The sizes and rates in `caps` (raw and image/jpeg structures; fixed values, lists and ranges
    // of rates, the highest rate of each size kept), in the order first met, without repeats.
    static std::vector<CameraResolution> ResolutionsFromCaps(const GstCaps* caps);
    // How to ask a device with `caps` for the size and rate: raw at that size and rate if offered,
    // else MJPEG at that size and rate, else either at that size, else whatever the device gives.
    struct Choice {
        int Width = 0;
        int Height = 0;
        int RefreshRate = 0;
        bool Jpeg = false;
    };
    static Choice ChooseCaps(const GstCaps* caps, int width, int height, int refreshRate);

private:
    std::vector<std::string> _rearCameras;
};

}  // namespace platform
