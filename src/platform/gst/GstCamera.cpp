#include "platform/gst/GstCamera.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "platform/gst/GstCameraCapture.h"
#include "platform/gst/GstRef.h"

namespace platform {

namespace {

bool EnsureGst() {
    static const bool ready = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok) engine::Log::Error(std::string("GStreamer could not start: ") + (error ? error->message : "unknown error"));
        if (error) g_error_free(error);
        return ok;
    }();
    return ready;
}

int Rate(int numerator, int denominator) {
    return denominator > 0 ? static_cast<int>(std::lround(static_cast<double>(numerator) / denominator)) : 0;
}

// The highest frame rate a structure's "framerate" field allows; 0 when absent.
int HighestRate(const GstStructure* s) {
    const GValue* value = gst_structure_get_value(s, "framerate");
    if (!value) return 0;
    if (GST_VALUE_HOLDS_FRACTION(value))
        return Rate(gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value));
    if (GST_VALUE_HOLDS_LIST(value)) {
        int best = 0;
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (GST_VALUE_HOLDS_FRACTION(item))
                best = std::max(best, Rate(gst_value_get_fraction_numerator(item), gst_value_get_fraction_denominator(item)));
        }
        return best;
    }
    if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const GValue* max = gst_value_get_fraction_range_max(value);
        return std::min(60, Rate(gst_value_get_fraction_numerator(max), gst_value_get_fraction_denominator(max)));
    }
    return 0;
}

bool AllowsRate(const GstStructure* s, int rate) {
    const GValue* value = gst_structure_get_value(s, "framerate");
    if (!value || rate <= 0) return true;
    GValue wanted = G_VALUE_INIT;
    g_value_init(&wanted, GST_TYPE_FRACTION);
    gst_value_set_fraction(&wanted, rate, 1);
    const bool ok = gst_value_intersect(nullptr, value, &wanted);
    g_value_unset(&wanted);
    return ok;
}

bool IsCameraStructure(const GstStructure* s, bool* jpeg) {
    const char* media = gst_structure_get_name(s);
    *jpeg = g_str_equal(media, "image/jpeg");
    return *jpeg || g_str_equal(media, "video/x-raw");
}

// Bus watch: runs on the thread iterating the camera's context (the main thread in the app).
gboolean OnMonitorBus(GstBus*, GstMessage* message, gpointer camera) {
    static_cast<GstCamera*>(camera)->OnDeviceMonitorMessage(message);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void GstCamera::ContextRelease::operator()(GMainContext* context) const { g_main_context_unref(context); }

void GstCamera::MonitorRelease::operator()(GstDeviceMonitor* monitor) const {
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
}

void GstCamera::SourceRelease::operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
}

GstCamera::GstCamera(std::vector<std::string> rearCameras, GMainContext* context)
    : _rearCameras(std::move(rearCameras)), _context(g_main_context_ref(context ? context : g_main_context_default())) {
    if (!EnsureGst()) return;
    // Probing every camera takes a while with real webcams; a running monitor keeps the list up to
    // date from the providers' own notifications, so listing it is cheap.
    // Transfer full: ours until _monitor takes it.
    auto monitor = GstRef<GstDeviceMonitor>::Adopt(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.Get(), "Video/Source", nullptr);
    if (!gst_device_monitor_start(monitor.Get())) {
        engine::Log::Warning("Cameras: the device monitor did not start; cameras plugged in later are not noticed");
        return;
    }
    _monitor.reset(monitor.Release());
    // Transfer full: ours for as long as it takes to make the watch, which holds its own.
    auto bus = GstRef<GstBus>::Adopt(gst_device_monitor_get_bus(_monitor.get()));
    GSource* watch = gst_bus_create_watch(bus.Get());
    // The watch calls back into this camera; it is destroyed first in the destructor, on the same
    // thread that dispatches it, so no call comes after.
    g_source_set_callback(watch, G_SOURCE_FUNC(OnMonitorBus), this, nullptr);
    g_source_attach(watch, _context.get());
    _watch.reset(watch);  // our reference; the context holds another while attached
}

GstCamera::~GstCamera() = default;

void GstCamera::OnDeviceMonitorMessage(GstMessage* message) {
    GstDevice* parsed = nullptr;  // each parse below hands us a reference (transfer full)
    const char* what = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_DEVICE_ADDED:
            gst_message_parse_device_added(message, &parsed);
            what = "connected";
            break;
        case GST_MESSAGE_DEVICE_REMOVED:
            gst_message_parse_device_removed(message, &parsed);
            what = "disconnected";
            break;
        case GST_MESSAGE_DEVICE_CHANGED: {
            GstDevice* before = nullptr;
            gst_message_parse_device_changed(message, &parsed, &before);
            // Transfer full as well; only the device as it is now is logged.
            auto previous = GstRef<GstDevice>::Adopt(before);
            what = "changed";
            break;
        }
        default: return;
    }
    auto device = GstRef<GstDevice>::Adopt(parsed);
    ++_version;
    gchar* name = device ? gst_device_get_display_name(device.Get()) : nullptr;
    engine::Log::Info(std::string("Camera \"") + (name ? name : "?") + "\" " + what);
    g_free(name);
}

GList* GstCamera::ListDevices() {
    if (!EnsureGst()) return nullptr;
    if (_monitor) return gst_device_monitor_get_devices(_monitor.get());
    // Without a running monitor each listing probes the devices.
    // Transfer full: a monitor of our own for this one listing.
    auto monitor = GstRef<GstDeviceMonitor>::Adopt(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.Get(), "Video/Source", nullptr);
    return gst_device_monitor_get_devices(monitor.Get());
}

std::vector<CameraResolution> GstCamera::ResolutionsFromCaps(const GstCaps* caps) {
    std::vector<CameraResolution> out;
    if (!caps) return out;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        bool jpeg = false;
        int width = 0, height = 0;
        if (!IsCameraStructure(s, &jpeg) || !gst_structure_get_int(s, "width", &width) ||
            !gst_structure_get_int(s, "height", &height) || width <= 0 || height <= 0)
            continue;  // ranges of sizes (test sources, screen grabbers) say nothing useful
        const int rate = HighestRate(s);
        auto same = std::find_if(out.begin(), out.end(), [&](const CameraResolution& r) { return r.Width == width && r.Height == height; });
        if (same == out.end())
            out.push_back({width, height, rate});
        else
            same->RefreshRate = std::max(same->RefreshRate, rate);
    }
    return out;
}

GstCamera::Choice GstCamera::ChooseCaps(const GstCaps* caps, int width, int height, int refreshRate) {
    if (!caps) return {};
    const GstStructure* sizeRaw = nullptr;
    const GstStructure* sizeJpeg = nullptr;
    const GstStructure* exactJpeg = nullptr;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        bool jpeg = false;
        int w = 0, h = 0;
        if (!IsCameraStructure(s, &jpeg) || !gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h) ||
            w != width || h != height)
            continue;
        const bool rateOk = AllowsRate(s, refreshRate);
        if (!jpeg && rateOk) return {width, height, refreshRate, false};
        if (jpeg && rateOk && !exactJpeg) exactJpeg = s;
        if (!jpeg && !sizeRaw) sizeRaw = s;
        if (jpeg && !sizeJpeg) sizeJpeg = s;
    }
    if (exactJpeg) return {width, height, refreshRate, true};
    if (sizeRaw) return {width, height, 0, false};
    if (sizeJpeg) return {width, height, 0, true};
    return {};
}

std::vector<CameraDevice> GstCamera::Devices() {
    std::vector<CameraDevice> out;
    GList* devices = ListDevices();
    for (GList* item = devices; item; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        gchar* name = gst_device_get_display_name(device);
        auto caps = GstRef<GstCaps>::Adopt(gst_device_get_caps(device));  // transfer full: ours
        CameraDevice entry;
        entry.Name = name ? name : "";
        entry.IsFrontFacing = std::find(_rearCameras.begin(), _rearCameras.end(), entry.Name) == _rearCameras.end();
        entry.Resolutions = ResolutionsFromCaps(caps.Get());
        // Desktop cameras (V4L2, PipeWire) deliver their pictures upright.
        entry.Mount = CameraMount::Upright;
        out.push_back(std::move(entry));
        g_free(name);
    }
    g_list_free_full(devices, gst_object_unref);
    return out;
}

CameraOpenResult GstCamera::Open(const std::string& name, int width, int height,
                                                               int refreshRate) {
    if (!EnsureGst()) return engine::Failure(engine::ErrorKind::Unavailable, "GStreamer is not available");
    GList* devices = ListDevices();
    GstRef<GstDevice> found;
    for (GList* item = devices; item && !found; item = item->next) {
        gchar* display = gst_device_get_display_name(GST_DEVICE(item->data));
        // The list's reference goes with the list; the camera we keep gets one of its own.
        if (display && name == display) found = GstRef<GstDevice>::Ref(GST_DEVICE(item->data));
        g_free(display);
    }
    g_list_free_full(devices, gst_object_unref);
    if (!found) {
        engine::Log::Error("Camera \"" + name + "\" is not connected");
        return engine::Failure(engine::ErrorKind::NotFound, "camera \"" + name + "\" is not connected");
    }
    auto caps = GstRef<GstCaps>::Adopt(gst_device_get_caps(found.Get()));  // transfer full: ours
    const Choice choice = ChooseCaps(caps.Get(), width, height, refreshRate);
    if (choice.Width == 0)
        engine::Log::Warning("Camera \"" + name + "\" offers no " + std::to_string(width) + "x" + std::to_string(height) +
                             "; it delivers its own size");
    // A floating element, which Start takes as its own.
    GstElement* source = gst_device_create_element(found.Get(), nullptr);
    auto result = GstCameraCapture::Start(source, {choice.Width, choice.Height, choice.RefreshRate, choice.Jpeg}, name);
    if (!result) engine::Log::Error(result.Error());
    return result;
}

}  // namespace platform
