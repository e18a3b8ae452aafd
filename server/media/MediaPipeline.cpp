/*
 * Wraps GStreamer for pipelines that end by themselves. Run makes sure the library is initialised,
 * builds the pipeline from its text, lets the caller set properties, starts it and then blocks on
 * the bus until end-of-stream, an error or the timeout. Failures of configure and of the start
 * skip the wait, yet still pass through the shared teardown at the end.
 */
#include "server/media/MediaPipeline.h"

#include <mutex>

#include <gst/gst.h>

namespace server {

using service::Fail;
using service::Result;

Result<void> MediaPipeline::Initialise() {
    static std::once_flag once;
    static std::string failure;
    // Concurrent callers wait here until the first has finished, so failure is written once and
    // can be read below without a lock. A failed start is remembered and not tried again.
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = std::string("GStreamer cannot start: ") + (error ? error->message : "unknown reason");
            if (error) g_error_free(error);
        }
    });
    if (!failure.empty()) return Fail(failure);
    return {};
}

bool MediaPipeline::HasElement(const char* factoryName) {
    GstElementFactory* factory = gst_element_factory_find(factoryName);
    if (factory == nullptr) return false;
    gst_object_unref(factory);
    return true;
}

Result<void> MediaPipeline::SetString(GstElement* pipeline, const char* elementName, const char* property,
                                      const std::string& value) {
    GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), elementName);
    if (element == nullptr) return Fail(std::string("pipeline has no element named ") + elementName);
    // The closing nullptr ends the property list of this variadic call.
    g_object_set(element, property, value.c_str(), nullptr);
    gst_object_unref(element);
    return {};
}

Result<void> MediaPipeline::Run(const std::string& description,
                                const std::function<Result<void>(GstElement*)>& configure,
                                std::chrono::milliseconds timeout) {
    if (auto r = Initialise(); !r) return r;
    GError* error = nullptr;
    // Ownership: gst_parse_launch returns a floating-sunk pipeline that this function unrefs.
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can return a partly built pipeline together with an error; that counts as a
    // failure too, so both must be released.
    if (pipeline == nullptr || error != nullptr) {
        std::string message = error ? error->message : "unknown reason";
        if (error) g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return Fail("cannot build the pipeline: " + message);
    }
    Result<void> outcome;
    if (configure) outcome = configure(pipeline);
    // The state change usually completes in the background. Problems that arise later arrive as
    // error messages on the bus.
    if (outcome && gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        outcome = Fail("the pipeline cannot start");
    if (outcome) {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, static_cast<GstClockTime>(std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count()),
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message == nullptr) {
            outcome = Fail("the pipeline did not finish within " + std::to_string(timeout.count()) + " ms");
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &err, &debug);
            // The source's name belongs to the message, so the text is put together before the
            // message is released.
            outcome = Fail(std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " +
                           (err ? err->message : "error"));
            if (err) g_error_free(err);
            g_free(debug);
        }
        if (message) gst_message_unref(message);
        gst_object_unref(bus);
    }
    // An element must be in the NULL state before its last reference goes. This also stops the
    // streaming threads, so data that configure lent to callbacks may be destroyed once Run
    // returns.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return outcome;
}

}  // namespace server
