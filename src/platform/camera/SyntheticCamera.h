#pragma once
// A camera for machines without one, for tests and demos. Implements platform::Camera with
// front-facing devices (by default one, "Synthetic Camera", mounted upright like a webcam) offering
// 640x480, 1280x720 and 1920x1080 at 30 fps. A capture draws SyntheticPicture pictures following the time given to
// Update: picture n is the one captured at n / rate seconds, so under the manual clock a run is
// the same every time. It needs no device and never fails to open a listed name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Camera.h"

namespace platform {

class SyntheticCamera final : public Camera {
public:
    static constexpr const char* DefaultName = "Synthetic Camera";
    static std::vector<CameraResolution> DefaultResolutions();

    SyntheticCamera();
    // Several devices, e.g. a front and a rear one, for tests of camera choice and switching.
    explicit SyntheticCamera(std::vector<CameraDevice> devices);

    std::vector<CameraDevice> Devices() override { return _devices; }
    std::uint64_t DeviceListVersion() const override { return _version; }
    // Replaces the list, as a camera plugged in or unplugged would; captures already open go on.
    void SetDevices(std::vector<CameraDevice> devices);
    // Delivers the asked size when the device lists it, else the listed size closest in area.
    CameraOpenResult Open(const std::string& name, int width, int height,
                                                        int refreshRate) override;

private:
    std::vector<CameraDevice> _devices;
    std::uint64_t _version = 0;
};

}  // namespace platform
