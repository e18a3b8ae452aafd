#include "platform/gst/recorder/MicrophoneProbe.h"

#include <gst/gst.h>

#include <mutex>

#include "engine/Log.h"
#include "platform/gst/GstRef.h"

namespace platform {

namespace {

struct Found {
    GstDevice* device = nullptr;  // owned for the whole run
    std::string name;
};

bool IsOutputMonitor(GstDevice* device) {
    // Transfer full: the properties are ours to read and free.
    auto props = GstRef<GstStructure>::Adopt(gst_device_get_properties(device));
    if (!props) return false;
    const gchar* deviceClass = gst_structure_get_string(props.Get(), "device.class");
    return deviceClass && g_str_equal(deviceClass, "monitor");
}

const Found& Probe() {
    static Found found;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_init_check(nullptr, nullptr, nullptr)) return;
        // Transfer full: a monitor of our own for this one probe.
        auto monitor = GstRef<GstDeviceMonitor>::Adopt(gst_device_monitor_new());
        gst_device_monitor_add_filter(monitor.Get(), "Audio/Source", nullptr);
        if (gst_device_monitor_start(monitor.Get())) {
            GList* devices = gst_device_monitor_get_devices(monitor.Get());
            for (GList* l = devices; l; l = l->next) {
                auto* device = GST_DEVICE(l->data);
                if (found.device || IsOutputMonitor(device)) continue;
                found.device = GST_DEVICE(gst_object_ref(device));
                gchar* name = gst_device_get_display_name(device);
                found.name = name ? name : "microphone";
                g_free(name);
            }
            g_list_free_full(devices, gst_object_unref);
            gst_device_monitor_stop(monitor.Get());
        }
        monitor.Reset();
        engine::Log::Info(found.device ? "Recorder: microphone \"" + found.name + "\""
                                       : std::string("Recorder: no microphone; recordings have no sound"));
    });
    return found;
}

}  // namespace

bool MicrophoneProbe::HasMicrophone(std::string* name) {
    const Found& found = Probe();
    if (name) *name = found.name;
    return found.device != nullptr;
}

GstElement* MicrophoneProbe::MakeSource() {
    const Found& found = Probe();
    return found.device ? gst_device_create_element(found.device, nullptr) : nullptr;
}

}  // namespace platform
