#include "platform/gst/webrtc/GstWebRtc.h"

#include <glib.h>
#include <gst/gst.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gst/GstRef.h"
#include "platform/gst/webrtc/GstOutgoingVideoTrack.h"
#include "platform/gst/webrtc/GstPeerConnection.h"
#include "platform/gst/webrtc/GstReceivedVideoTrack.h"
#include "platform/gst/webrtc/GstWebRtcShared.h"

namespace platform {

namespace {

// An element a GstWebRtc makes, the plugin that provides it and the Debian and Ubuntu package
// that ships the plugin. A missing element cannot tell its plugin, hence the table.
struct NeededElement {
    const char* Element;
    const char* Plugin;
    const char* Package;
};

// webrtcbin makes its ICE, DTLS, SRTP and RTP elements itself, only when a connection starts;
// they are checked here so that a missing one is told at start, not as a dead connection.
constexpr NeededElement CommonElements[] = {
    {"webrtcbin", "webrtc", "gstreamer1.0-plugins-bad"},
    {"nicesrc", "nice", "gstreamer1.0-nice"},
    {"nicesink", "nice", "gstreamer1.0-nice"},
    {"dtlssrtpenc", "dtls", "gstreamer1.0-plugins-bad"},
    {"srtpenc", "srtp", "gstreamer1.0-plugins-bad"},
    {"rtpbin", "rtpmanager", "gstreamer1.0-plugins-good"},
    {"appsrc", "app", "gstreamer1.0-plugins-base"},
    {"appsink", "app", "gstreamer1.0-plugins-base"},
    {"decodebin", "playback", "gstreamer1.0-plugins-base"},
    // The plugin was called "videoconvert" before GStreamer 1.22.
    {"videoconvert", "videoconvertscale", "gstreamer1.0-plugins-base"},
};
constexpr NeededElement Vp8Elements[] = {
    {"vp8enc", "vpx", "gstreamer1.0-plugins-good"},
    {"rtpvp8pay", "rtp", "gstreamer1.0-plugins-good"},
};
constexpr NeededElement H264Elements[] = {
    {"x264enc", "x264", "gstreamer1.0-plugins-ugly"},
    {"rtph264pay", "rtp", "gstreamer1.0-plugins-good"},
};

bool Present(const char* element) {
    // Transfer full: the factory is ours for the test only.
    return static_cast<bool>(GstRef<GstElementFactory>::Adopt(gst_element_factory_find(element)));
}

}  // namespace

engine::Result<void> GstWebRtc::Check(GstVideoCodec sendCodec, std::string* missingPlugin) {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        std::string text = std::string("GStreamer did not start: ") + (error ? error->message : "unknown error");
        g_clear_error(&error);
        return engine::Failure(text);
    }
    std::vector<NeededElement> needed(std::begin(CommonElements), std::end(CommonElements));
    if (sendCodec == GstVideoCodec::Vp8) needed.insert(needed.end(), std::begin(Vp8Elements), std::end(Vp8Elements));
    else needed.insert(needed.end(), std::begin(H264Elements), std::end(H264Elements));
    for (const NeededElement& n : needed) {
        if (Present(n.Element)) continue;
        if (missingPlugin) *missingPlugin = n.Plugin;
        return engine::Failure(std::string("GStreamer plugin \"") + n.Plugin + "\" is missing (no element " +
                               n.Element + "; Debian and Ubuntu ship it in " + n.Package + ")");
    }
    return {};
}

engine::Result<std::unique_ptr<GstWebRtc>> GstWebRtc::Create(GMainContext* context, GstVideoCodec sendCodec,
                                                             std::string* missingPlugin) {
    if (auto checked = Check(sendCodec, missingPlugin); !checked) return engine::Failure(checked.Error());
    auto shared = std::make_shared<Shared>();
    shared->Context = g_main_context_ref(context ? context : g_main_context_default());
    shared->SendCodec = sendCodec;
    return std::unique_ptr<GstWebRtc>(new GstWebRtc(std::move(shared)));
}

GstWebRtc::~GstWebRtc() {
    // Connections and tracks still alive keep the shared part (and the context reference).
}

std::unique_ptr<RTCPeerConnection> GstWebRtc::CreatePeerConnection(const RTCConfiguration& configuration) {
    return GstPeerConnection::Create(_shared, configuration);
}

std::shared_ptr<MediaStreamTrack> GstWebRtc::CreateVideoTrack(CameraCapture& capture, bool flipVertically) {
    auto track = GstOutgoingVideoTrack::Create(capture, flipVertically, _shared->SendCodec);
    if (track) _shared->Outgoing.push_back(track);
    return track;
}

void GstWebRtc::UpdateOnce(std::uint64_t frame, double now) {
    auto& received = _shared->Received;
    received.erase(std::remove_if(received.begin(), received.end(),
                                  [](const auto& weak) {
                                      auto track = weak.lock();
                                      return !track || track->IsDisposed();
                                  }),
                   received.end());
    // Copies: a handler may start or end tracks.
    auto receivedNow = received;
    for (auto& weak : receivedNow)
        if (auto track = weak.lock()) track->Refresh();
    auto& outgoing = _shared->Outgoing;
    outgoing.erase(std::remove_if(outgoing.begin(), outgoing.end(),
                                  [](const auto& weak) {
                                      auto track = weak.lock();
                                      return !track || track->IsDisposed();
                                  }),
                   outgoing.end());
    auto outgoingNow = outgoing;
    for (auto& weak : outgoingNow)
        if (auto track = weak.lock()) track->Feed(frame, now);
}

}  // namespace platform
