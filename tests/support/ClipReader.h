#pragma once
// Reads an MP4 clip back with GStreamer (filesrc ! qtdemux ! h264parse ! avdec_h264 ! RGBA), for
// tests and benchmarks that check a saved clip: how many pictures it plays, its duration and the
// capture time each picture carries in its TimePattern.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera/TimePattern.h"

namespace test::support {

struct ClipContents {
    int Pictures = 0;
    double DurationSeconds = 0;  // as the demuxer reports it
    std::vector<std::optional<std::uint32_t>> Times;  // the TimePattern of each picture, in order
    std::string Error;            // empty when the clip played to its end
    int Width = 0;
    int Height = 0;
};

inline ClipContents ReadClip(const std::string& path) {
    ClipContents contents;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        ("filesrc name=file ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=RGBA ! "
         "appsink name=sink sync=false"),
        &error);
    if (!pipeline) {
        contents.Error = error ? error->message : "parse failed";
        if (error) g_error_free(error);
        return contents;
    }
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", path.c_str(), nullptr);
    gst_object_unref(file);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND)) {
        GstCaps* caps = gst_sample_get_caps(sample);
        GstStructure* structure = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(structure, "width", &contents.Width);
        gst_structure_get_int(structure, "height", &contents.Height);
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            contents.Times.push_back(platform::TimePattern::Read({map.data, map.size}, contents.Width, contents.Height));
            gst_buffer_unmap(buffer, &map);
        }
        ++contents.Pictures;
        if (contents.Pictures == 1) {
            gint64 duration = 0;
            if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration)) contents.DurationSeconds = duration / 1e9;
        }
        gst_sample_unref(sample);
    }
    if (!gst_app_sink_is_eos(GST_APP_SINK(sink))) contents.Error = "the clip did not play to its end";
    GstBus* bus = gst_element_get_bus(pipeline);
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* cause = nullptr;
        gst_message_parse_error(message, &cause, nullptr);
        contents.Error = cause ? cause->message : "error";
        if (cause) g_error_free(cause);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return contents;
}

}  // namespace test::support
