#include "platform/gst/webrtc/GstOutgoingVideoTrack.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "engine/Log.h"
#include "platform/Camera.h"
#include "platform/gst/GstRef.h"

namespace platform {

namespace {

// The picture's pixels stay alive (shared) for as long as GStreamer holds the buffer.
struct HeldPixels {
    std::shared_ptr<const std::vector<std::uint8_t>> Pixels;
};

}  // namespace

std::shared_ptr<GstOutgoingVideoTrack> GstOutgoingVideoTrack::Create(CameraCapture& capture, bool flipVertically,
                                                                     GstVideoCodec codec) {
    std::string description =
        "appsrc name=src is-live=true format=time do-timestamp=true ! videoconvert ! ";
    if (flipVertically) description += "videoflip method=vertical-flip ! ";
    description += "queue max-size-buffers=2 leaky=downstream ! ";
    if (codec == GstVideoCodec::Vp8) {
        description +=
            "vp8enc deadline=1 cpu-used=8 keyframe-max-dist=30 target-bitrate=2000000 end-usage=cbr ! "
            "rtpvp8pay pt=96 picture-id-mode=15-bit ! "
            "capsfilter caps=\"application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000\"";
    } else {
        // I420 before x264enc, or it makes 4:4:4 streams that few decoders play; constrained
        // baseline with parameter sets before every key frame, as browsers (Safari) take it.
        description +=
            "videoconvert ! video/x-raw,format=I420 ! x264enc tune=zerolatency speed-preset=ultrafast "
            "bitrate=2000 key-int-max=30 ! video/x-h264,profile=constrained-baseline ! "
            "rtph264pay pt=102 config-interval=-1 aggregate-mode=zero-latency ! "
            "capsfilter caps=\"application/x-rtp,media=video,encoding-name=H264,payload=102,clock-rate=90000\"";
    }
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    if (!bin) {
        engine::Log::Error(std::string("WebRTC: cannot build the video sending branch: ") +
                           (error ? error->message : "unknown error"));
        g_clear_error(&error);
        return nullptr;
    }
    std::shared_ptr<GstOutgoingVideoTrack> track(new GstOutgoingVideoTrack());
    gchar* id = g_uuid_string_random();
    track->_id = id;
    g_free(id);
    track->_capture = &capture;
    // The parsed bin is floating: the track sinks it and owns it; the connection's pipeline takes
    // a reference of its own when the track is added. The appsrc lookup is transfer full.
    track->_bin = GstRef<GstElement>::Sink(bin);
    track->_appsrc = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(bin), "src"));
    return track;
}

GstOutgoingVideoTrack::~GstOutgoingVideoTrack() = default;

void GstOutgoingVideoTrack::Dispose() {
    if (_disposed) return;
    _disposed = true;
    if (_attached && _appsrc) gst_app_src_end_of_stream(GST_APP_SRC(_appsrc.Get()));
    _capture = nullptr;
}

void GstOutgoingVideoTrack::Feed(std::uint64_t frame, double now) {
    if (_disposed || !_capture || !_attached) return;
    _capture->Update(frame, now);
    if (_capture->DidUpdateThisFrame()) Push();
}

void GstOutgoingVideoTrack::Push() {
    const CameraPicture& picture = _capture->Picture();
    if (!picture.Rgba || picture.Width <= 0 || picture.Height <= 0) return;
    if (picture.Rgba->size() < static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height) * 4) return;
    if (picture.Width != _width || picture.Height != _height) {
        _width = picture.Width;
        _height = picture.Height;
        // Transfer full: the caps are ours; appsrc takes a reference of its own.
        auto caps = GstRef<GstCaps>::Adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width",
                                                               G_TYPE_INT, _width, "height", G_TYPE_INT, _height,
                                                               "framerate", GST_TYPE_FRACTION, 0, 1, nullptr));
        gst_app_src_set_caps(GST_APP_SRC(_appsrc.Get()), caps.Get());
    }
    auto* held = new HeldPixels{picture.Rgba};
    const size_t size = static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4;
    GstBuffer* buffer = gst_buffer_new_wrapped_full(
        GST_MEMORY_FLAG_READONLY, const_cast<std::uint8_t*>(held->Pixels->data()), size, 0, size, held,
        [](gpointer data) { delete static_cast<HeldPixels*>(data); });
    gst_app_src_push_buffer(GST_APP_SRC(_appsrc.Get()), buffer);  // takes the buffer
}

}  // namespace platform
