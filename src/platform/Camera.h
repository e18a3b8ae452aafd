#pragma once
// Camera capture as the app sees it: the list of camera devices (name, facing, capture sizes with
// frame rates), a count of the changes to that list, and a running capture of one device whose
// newest picture the main thread picks up once per frame. Implemented by the GStreamer camera
// (gst/GstCamera.h) and the synthetic camera (camera/SyntheticCamera.h); no library header is
// needed to use it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Result.h"

namespace platform {

// One capture size; a rate of 0 means the device did not report one.
struct CameraResolution {
    int Width = 0;
    int Height = 0;
    int RefreshRate = 0;
    bool operator==(const CameraResolution&) const = default;
};

// How a camera's sensor sits relative to the display's natural (portrait) orientation. A phone's
// sensor is mounted sideways, so its pictures must be turned (and a front camera's flipped) to
// appear upright; a desktop webcam and the synthetic camera deliver upright pictures.
enum class CameraMount { Upright, Sideways };

struct CameraDevice {
    std::string Name;
    bool IsFrontFacing = false;
    // In the order the device reports them; may be empty when the device reports none.
    std::vector<CameraResolution> Resolutions;
    CameraMount Mount = CameraMount::Upright;
};

// One delivered picture: 8-bit RGBA, rows top to bottom, with the clock time it was captured at.
// The pixels are shared and never change once delivered, so a consumer (the delay buffer's coder)
// can keep them past the next frame without a copy.
struct CameraPicture {
    int Width = 0;
    int Height = 0;
    double CaptureTime = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> Rgba;  // Width * Height * 4 bytes
};

// A running capture of one device. All calls are made on the main thread.
class CameraCapture {
public:
    virtual ~CameraCapture() = default;

    // Picks up the newest picture the device delivered since the last call. Call it once per
    // frame with the frame's number and the frame's real time in seconds; further calls in the
    // same frame change nothing.
    virtual void Update(std::uint64_t frame, double now) = 0;
    // True when the Update of this frame picked up a new picture.
    virtual bool DidUpdateThisFrame() const = 0;
    // True from a successful open until Stop or a failure the device reported.
    virtual bool IsPlaying() const = 0;

    // The current picture; its Rgba is null until the first picture arrived.
    virtual const CameraPicture& Picture() const = 0;
    int Width() const { return Picture().Width; }
    int Height() const { return Picture().Height; }
    // Counts pictures picked up so far.
    virtual std::uint64_t PictureCount() const = 0;

    // Ends the capture and frees the device; safe to call twice.
    virtual void Stop() = 0;
};

// The outcome of opening a camera: the running capture, or why it did not start, with its kind:
// NotFound for a device that is not connected, Invalid for a size the camera refuses, Busy for a
// device that is there but would not start (another program holds it), Unavailable when the
// capture library or one of its parts is missing on this machine.
using CameraOpenResult = engine::Result<std::unique_ptr<CameraCapture>>;

// The cameras of the machine.
class Camera {
public:
    virtual ~Camera() = default;

    // The devices in the platform's order; empty when there is none. Asking may probe every device
    // (slow with real webcams): keep the list and ask again when DeviceListVersion changes.
    virtual std::vector<CameraDevice> Devices() = 0;
    // Grows whenever the list of devices may have changed (a camera plugged in, unplugged or
    // changed). Read on the main thread, where the changes are counted too. A camera whose list
    // never changes keeps 0.
    virtual std::uint64_t DeviceListVersion() const { return 0; }
    // Opens the named device asking for the given size and rate. The device may deliver another
    // size than asked (see CameraCapture::Width/Height). Fails with a readable message and its
    // kind (see CameraOpenResult) when the device is missing or cannot be started.
    virtual CameraOpenResult Open(const std::string& name, int width, int height, int refreshRate) = 0;
};

}  // namespace platform
