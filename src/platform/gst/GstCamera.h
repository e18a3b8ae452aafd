#pragma once
// The machine's cameras through GStreamer (implements platform::Camera): devices of class
// Video/Source from a running device monitor, whose bus messages about cameras plugged in,
// unplugged or changed are counted in DeviceListVersion; their capture sizes and rates from the raw
// and MJPEG caps they offer; captures through GstCameraCapture. A webcam faces the user, so every
// device counts as front-facing unless its name is in the `rear_cameras` setting's list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Camera.h"

typedef struct _GstCaps GstCaps;
typedef struct _GstDeviceMonitor GstDeviceMonitor;
typedef struct _GstMessage GstMessage;
typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;
typedef struct _GList GList;

namespace platform {

class GstCamera final : public Camera {
public:
    // Device changes are delivered through `context` (a reference is taken): the thread that
    // iterates it counts them. Null means the global default context, which the app's frame loop
    // pumps on the main thread.
    explicit GstCamera(std::vector<std::string> rearCameras = {}, GMainContext* context = nullptr);
    ~GstCamera() override;
    GstCamera(const GstCamera&) = delete;
    GstCamera& operator=(const GstCamera&) = delete;

    std::vector<CameraDevice> Devices() override;
    std::uint64_t DeviceListVersion() const override { return _version; }
    CameraOpenResult Open(const std::string& name, int width, int height, int refreshRate) override;
    // Whether the device monitor runs. Without it (no device provider could start) changes are not
    // noticed and every Devices() probes the devices again.
    bool IsMonitoring() const { return _monitor != nullptr; }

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

    // GLib callback: a message on the device monitor's bus, on the thread iterating the context.
    void OnDeviceMonitorMessage(GstMessage* message);

private:
    struct ContextRelease {
        void operator()(GMainContext* context) const;
    };
    struct MonitorRelease {
        void operator()(GstDeviceMonitor* monitor) const;  // stops the monitor, then drops it
    };
    struct SourceRelease {
        void operator()(GSource* source) const;  // detaches the watch, then drops it
    };

    // The Video/Source devices; the list and each device belong to the caller
    // (g_list_free_full(list, gst_object_unref)).
    GList* ListDevices();

    std::vector<std::string> _rearCameras;
    std::uint64_t _version = 0;  // changed on the context's thread only
    std::unique_ptr<GMainContext, ContextRelease> _context;
    std::unique_ptr<GstDeviceMonitor, MonitorRelease> _monitor;  // null when it could not start
    // Declared after the monitor, so the watch is gone before the monitor stops.
    std::unique_ptr<GSource, SourceRelease> _watch;
};

}  // namespace platform
