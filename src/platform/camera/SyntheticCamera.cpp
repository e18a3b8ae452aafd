/*
 * Turns the time given to Update into a picture index and draws that picture, so a capture follows
 * the caller's clock and needs no timer or thread. Open finds a device by name, settles the size
 * and rate, and returns a capture that owns its picture source. The capture keeps no link to the
 * camera, which is why replacing the device list does not disturb it.
 */
#include "platform/camera/SyntheticCamera.h"

#include <cmath>
#include <cstdlib>

#include "engine/Log.h"
#include "platform/camera/SyntheticPicture.h"

namespace platform {

namespace {

class SyntheticCapture final : public CameraCapture {
public:
    SyntheticCapture(int width, int height, int refreshRate) : _picture(width, height, refreshRate), _rate(refreshRate) {}

    void Update(std::uint64_t frame, double now) override {
        // A second call with the same frame number leaves _updated as it was, so every reader
        // within one frame gets the same answer.
        if (_stopped || (_hasFrame && frame == _lastFrame)) {
            if (_stopped) _updated = false;
            return;
        }
        _hasFrame = true;
        _lastFrame = frame;
        // The newest picture captured at or before `now`.
        const auto index = static_cast<std::int64_t>(std::floor(now * _rate + 1e-9));
        // At 30 fps, a time of 0.05 gives 1.5 and so index 1; a next frame at 0.06 gives 1.8,
        // still index 1, and nothing is drawn.
        _updated = index != _lastIndex;
        if (!_updated) return;
        _lastIndex = index;
        // Allocated anew for each picture, so pixels already handed out are not drawn over.
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(_picture.Width()) *
                                                                  _picture.Height() * 4);
        _picture.Render(index, *pixels);
        _current.Width = _picture.Width();
        _current.Height = _picture.Height();
        _current.CaptureTime = _picture.CaptureTime(index);
        _current.Rgba = std::move(pixels);
        ++_count;
    }
    bool DidUpdateThisFrame() const override { return _updated; }
    bool IsPlaying() const override { return !_stopped; }
    const CameraPicture& Picture() const override { return _current; }
    std::uint64_t PictureCount() const override { return _count; }
    void Stop() override {
        _stopped = true;
        _updated = false;
    }

private:
    SyntheticPicture _picture;
    int _rate;
    CameraPicture _current;
    bool _stopped = false;
    bool _updated = false;
    bool _hasFrame = false;
    std::uint64_t _lastFrame = 0;
    // Below the first index, so that an Update at time 0 counts as a new picture.
    std::int64_t _lastIndex = -1;
    std::uint64_t _count = 0;
};

}  // namespace

std::vector<CameraResolution> SyntheticCamera::DefaultResolutions() {
    return {{640, 480, 30}, {1280, 720, 30}, {1920, 1080, 30}};
}

SyntheticCamera::SyntheticCamera() : SyntheticCamera({CameraDevice{DefaultName, true, DefaultResolutions()}}) {}

SyntheticCamera::SyntheticCamera(std::vector<CameraDevice> devices) : _devices(std::move(devices)) {}

void SyntheticCamera::SetDevices(std::vector<CameraDevice> devices) {
    _devices = std::move(devices);
    ++_version;
}

CameraOpenResult SyntheticCamera::Open(const std::string& name, int width, int height,
                                                                     int refreshRate) {
    const CameraDevice* device = nullptr;
    // The search does not stop at a match: of several devices with the same name, the last one is
    // opened.
    for (const auto& d : _devices)
        if (d.Name == name) device = &d;
    if (!device) return engine::Failure(engine::ErrorKind::NotFound, "no synthetic camera named \"" + name + "\"");
    CameraResolution chosen{width, height, refreshRate};
    if (!device->Resolutions.empty()) {
        const CameraResolution* best = nullptr;
        long bestDistance = 0;
        // An exact size ends the search; otherwise the smallest difference in area wins, and the
        // earlier entry on a tie. Asking for 800x600 (480000 pixels) picks 640x480, which is
        // 172800 away, over 1280x720, which is 441600 away.
        for (const auto& r : device->Resolutions) {
            const long distance = std::labs(static_cast<long>(r.Width) * r.Height - static_cast<long>(width) * height);
            if (r.Width == width && r.Height == height) {
                best = &r;
                break;
            }
            if (!best || distance < bestDistance) {
                best = &r;
                bestDistance = distance;
            }
        }
        chosen.Width = best->Width;
        chosen.Height = best->Height;
    }
    if (chosen.Width <= 0 || chosen.Height <= 0) return engine::Failure(engine::ErrorKind::Invalid, "camera size must be positive");
    // The rate comes from the request, not from the listed resolution; zero or less becomes 30.
    const int rate = refreshRate > 0 ? refreshRate : 30;
    engine::Log::Info("Synthetic camera \"" + name + "\" opened at " + std::to_string(chosen.Width) + "x" +
                      std::to_string(chosen.Height) + "@" + std::to_string(rate));
    return std::unique_ptr<CameraCapture>(std::make_unique<SyntheticCapture>(chosen.Width, chosen.Height, rate));
}

}  // namespace platform
