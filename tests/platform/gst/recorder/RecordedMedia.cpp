/*
 * Reads a recorded file back through GStreamer in two independent ways. Inspect first asks the
 * discoverer for duration, caps and sizes, and only when that succeeds runs a separate pipeline
 * that decodes the H.264 track and counts its pictures. FirstPicture and LastPicture skip
 * discovery and share one helper, which pulls converted RGBA frames from an appsink and copies
 * them into a vector. Failures come back as values: an Error text, a count of -1 or an empty
 * vector.
 */
#include "RecordedMedia.h"

#include <gst/gst.h>
#include <gst/app/gstappsink.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <cstring>

namespace recorder_test {

namespace {

// Needs gst_init to have run already, which Inspect does before calling it. Returns the count only
// if the stream reaches its end, so a file that breaks after 40 pictures yields -1, not 40.
int DecodePictures(const std::string& path) {
    const std::string description = "filesrc location=\"" + path +
                                    "\" ! qtdemux ! h264parse ! avdec_h264 ! fakesink name=out signal-handoffs=true";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can return a partly built pipeline together with an error, so either one
    // may need releasing here.
    if (!pipeline || error) {
        if (error) g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return -1;
    }
    int count = 0;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // The handoff signal fires once per buffer on a streaming thread, and only because
    // signal-handoffs is switched on in the description.
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer data) {
                         ++*static_cast<int*>(data);
                     }),
                     &count);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // A null message means 30 seconds passed with neither end of stream nor error; that counts as
    // failure too.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // Going to NULL stops the streaming threads, so nothing writes to count when it is read below.
    // An element must also be in NULL before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok ? count : -1;
}

}  // namespace

RecordedMedia RecordedMedia::Inspect(const std::string& path) {
    gst_init(nullptr, nullptr);
    RecordedMedia media;
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(20 * GST_SECOND, &error);
    if (!discoverer) {
        media.Error = error ? error->message : "no discoverer";
        if (error) g_error_free(error);
        return media;
    }
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
    g_free(uri);
    // A discoverer can return an info object whose result is not OK, so both are tested. The else
    // branch then falls back to a fixed text if no GError was set.
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        media.Discovered = true;
        // The duration is in nanoseconds; casting before dividing keeps the fraction, so
        // 2500000000 becomes 2.5.
        media.Duration = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GList* videos = gst_discoverer_info_get_video_streams(info);
        if (videos) {
            // Only the first video stream in the list is described.
            auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
            media.Width = static_cast<int>(gst_discoverer_video_info_get_width(video));
            media.Height = static_cast<int>(gst_discoverer_video_info_get_height(video));
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(video))) {
                const GstStructure* s = gst_caps_get_structure(caps, 0);
                // The name belongs to the caps, so it is copied into the std::string before they
                // are released.
                media.VideoCodec = gst_structure_get_name(s);
                if (const gchar* profile = gst_structure_get_string(s, "profile")) media.Profile = profile;
                gst_caps_unref(caps);
            }
        }
        gst_discoverer_stream_info_list_free(videos);
        GList* audios = gst_discoverer_info_get_audio_streams(info);
        if (audios) {
            media.HasAudio = true;
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audios->data))) {
                const GstStructure* s = gst_caps_get_structure(caps, 0);
                media.AudioCodec = gst_structure_get_name(s);
                gst_structure_get_int(s, "mpegversion", &media.AudioVersion);
                gst_caps_unref(caps);
            }
        }
        gst_discoverer_stream_info_list_free(audios);
    } else {
        media.Error = error ? error->message : "not discovered";
    }
    if (error) g_error_free(error);
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    // Without discovery, DecodedPictures keeps its default of -1.
    if (media.Discovered) media.DecodedPictures = DecodePictures(path);
    return media;
}

namespace {

// Decodes the file's pictures to RGBA and keeps the first one, or with `last` the last one.
std::vector<std::uint8_t> DecodedPicture(const std::string& path, bool last, int& width, int& height) {
    gst_init(nullptr, nullptr);
    // Cleared up front so that an empty result comes with a size of 0 by 0.
    width = height = 0;
    const std::string description = "filesrc location=\"" + path +
                                    "\" ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=RGBA"
                                    " ! appsink name=out sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return {};
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<std::uint8_t> rgba;
    // A null sample ends the loop, either at end of stream or after 10 seconds without a picture.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        GstVideoInfo info;
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
            gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            width = GST_VIDEO_FRAME_WIDTH(&frame);
            height = GST_VIDEO_FRAME_HEIGHT(&frame);
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            // With last set, each picture overwrites the one before, leaving the final one when
            // the loop ends.
            rgba.resize(static_cast<std::size_t>(width) * height * 4);
            // Rows are copied singly because the stride may exceed the visible width. At width 6,
            // row 2 lands at byte 48 but is read from 2 * stride.
            for (int y = 0; y < height; ++y)
                std::memcpy(rgba.data() + static_cast<std::size_t>(y) * width * 4, data + static_cast<std::size_t>(y) * stride,
                            static_cast<std::size_t>(width) * 4);
            gst_video_frame_unmap(&frame);
        }
        gst_sample_unref(sample);
        if (!last) break;
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return rgba;
}

}  // namespace

std::vector<std::uint8_t> RecordedMedia::FirstPicture(const std::string& path, int& width, int& height) {
    return DecodedPicture(path, false, width, height);
}

std::vector<std::uint8_t> RecordedMedia::LastPicture(const std::string& path, int& width, int& height) {
    return DecodedPicture(path, true, width, height);
}

}  // namespace recorder_test
