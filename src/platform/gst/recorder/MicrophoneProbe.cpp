#include "platform/gst/recorder/MicrophoneProbe.h"

#include <gst/gst.h>

#include <mutex>

#include "engine/Log.h"

namespace platform {

namespace {

struct Found {
    GstDevice* device = nullptr;  // owned for the whole run
    std::string name;
};

bool IsOutputMonitor(GstDevice* device) {
    GstStructure* props = gst_device_get_properties(device);
    bool monitor = false;
    if (props) {
        const gchar* deviceClass = gst_structure_get_string(props, "device.class");
        monitor = deviceClass && g_str_equal(deviceClass, "monitor");
        gst_structure_free(props);
    }
    return monitor;
}

const Found& Probe() {
    static Found found;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_init_check(nullptr, nullptr, nullptr)) return;
        GstDeviceMonitor* monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
        if (gst_device_monitor_start(monitor)) {
            GList* devices = gst_device_monitor_get_devices(monitor);
            for (GList* l = devices; l; l = l->next) {
                auto* device = GST_DEVICE(l->data);
                if (found.device || IsOutputMonitor(device)) continue;
                found.device = GST_DEVICE(gst_object_ref(device));
                gchar* name = gst_device_get_display_name(device);
                found.name = name ? name : "microphone";
                g_free(name);
            }
            g_list_free_full(devices, gst_object_unref);
            gst_device_monitor_stop(monitor);
        }
        gst_object_unref(monitor);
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
