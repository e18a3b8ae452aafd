/*
 * Builds the app's camera as a chain of wrappers around a GStreamer or synthetic source. The
 * wrappers share one interface and own what they wrap, so a listing or open request passes from
 * the outermost wrapper inwards. Each request asks the wrapped cameras for their devices again
 * where a choice depends on them; between calls the wrappers remember only what they have already
 * logged.
 */
#include "platform/gst/CameraSelection.h"

#include <algorithm>

#include "engine/Log.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/GstCamera.h"

namespace platform {

namespace {

class FallbackCamera final : public Camera {
public:
    FallbackCamera(std::unique_ptr<Camera> system, std::unique_ptr<Camera> fallback)
        : _system(std::move(system)), _fallback(std::move(fallback)) {}

    std::vector<CameraDevice> Devices() override {
        auto devices = _system->Devices();
        const bool usingFallback = devices.empty();
        // Logs only when the choice flips. The flag starts false, so a first listing that finds
        // cameras logs nothing, while a first empty one warns.
        if (usingFallback != _reportedFallback) {
            _reportedFallback = usingFallback;
            if (usingFallback)
                engine::Log::Warning("No camera found; using the synthetic camera");
            else
                engine::Log::Info("Camera found; using the machine's cameras");
        }
        return usingFallback ? _fallback->Devices() : devices;
    }
    // Either camera's change may change what is listed (the machine's first camera plugged in
    // replaces the synthetic one); both versions only grow, so their sum does too.
    std::uint64_t DeviceListVersion() const override { return _system->DeviceListVersion() + _fallback->DeviceListVersion(); }

    CameraOpenResult Open(const std::string& name, int width, int height,
                                                        int refreshRate) override {
        auto devices = _system->Devices();
        const bool listed = std::any_of(devices.begin(), devices.end(), [&](const CameraDevice& d) { return d.Name == name; });
        // One system device is enough to send the request to the system, even for a name it does
        // not list. The fallback is opened only while the system lists nothing.
        if (listed || !devices.empty()) return _system->Open(name, width, height, refreshRate);
        return _fallback->Open(name, width, height, refreshRate);
    }

private:
    std::unique_ptr<Camera> _system;
    std::unique_ptr<Camera> _fallback;
    bool _reportedFallback = false;
};

// Narrows the listing only: Open passes any name through, because Devices may have offered every
// camera.
class NamedCamera final : public Camera {
public:
    NamedCamera(std::unique_ptr<Camera> cameras, std::string name) : _cameras(std::move(cameras)), _name(std::move(name)) {}

    std::vector<CameraDevice> Devices() override {
        auto devices = _cameras->Devices();
        for (auto& device : devices)
            if (device.Name == _name) return {device};
        // Never reset, so the warning comes once per object even if the camera returns and
        // disappears again.
        if (!_warned) {
            _warned = true;
            engine::Log::Warning("Camera \"" + _name + "\" (the camera setting) is not connected; listing every camera");
        }
        return devices;
    }
    std::uint64_t DeviceListVersion() const override { return _cameras->DeviceListVersion(); }
    CameraOpenResult Open(const std::string& name, int width, int height, int refreshRate) override {
        return _cameras->Open(name, width, height, refreshRate);
    }

private:
    std::unique_ptr<Camera> _cameras;
    std::string _name;
    bool _warned = false;
};

}  // namespace

std::unique_ptr<Camera> CreateNamedCamera(std::unique_ptr<Camera> cameras, std::string name) {
    return std::make_unique<NamedCamera>(std::move(cameras), std::move(name));
}

std::unique_ptr<Camera> CreateFallbackCamera(std::unique_ptr<Camera> system, std::unique_ptr<Camera> fallback) {
    return std::make_unique<FallbackCamera>(std::move(system), std::move(fallback));
}

std::unique_ptr<Camera> CreateCamera(const CameraSettings& settings) {
    // The match is exact and case-sensitive: "Synthetic" would be taken as a device name further
    // down.
    if (settings.Camera == "synthetic") {
        engine::Log::Info("Camera setting: synthetic camera");
        return std::make_unique<SyntheticCamera>();
    }
    auto system = std::make_unique<GstCamera>(settings.RearCameras);
    if (settings.Camera == "system") return system;
    // The name filter sits inside the fallback. With cameras A and B connected and C set, it lists
    // A and B, so the synthetic camera stays out; only a machine without cameras gives the empty
    // list that brings it in.
    if (!settings.Camera.empty() && settings.Camera != "auto")
        return CreateFallbackCamera(CreateNamedCamera(std::move(system), settings.Camera), std::make_unique<SyntheticCamera>());
    return CreateFallbackCamera(std::move(system), std::make_unique<SyntheticCamera>());
}

}  // namespace platform
