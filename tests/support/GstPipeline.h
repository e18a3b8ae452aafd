#pragma once
// Runs a gst-launch description to its end of stream, for tests that make their media files with
// GStreamer at test time.

#include <gst/gst.h>

#include <string>

namespace test::support {

// True at the end of stream within 60 s; false with the reason in `error` (when given) otherwise.
inline bool RunGstPipeline(const std::string& description, std::string* error = nullptr) {
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    if (!pipeline) {
        if (error) *error = parseError ? parseError->message : "parse failed";
        if (parseError) g_error_free(parseError);
        return false;
    }
    if (parseError) g_error_free(parseError);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!ok && error) {
        *error = "no end of stream";
        if (message) {
            GError* e = nullptr;
            gst_message_parse_error(message, &e, nullptr);
            if (e) {
                *error = e->message;
                g_error_free(e);
            }
        }
    }
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

}  // namespace test::support
