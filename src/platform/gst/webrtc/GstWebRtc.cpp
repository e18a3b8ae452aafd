#include "platform/gst/webrtc/GstWebRtc.h"

#include <glib.h>
#include <gst/gst.h>

#include <algorithm>
#include <vector>

#include "platform/gst/webrtc/GstOutgoingVideoTrack.h"
#include "platform/gst/webrtc/GstPeerConnection.h"
#include "platform/gst/webrtc/GstReceivedVideoTrack.h"
#include "platform/gst/webrtc/GstWebRtcShared.h"

namespace platform {

engine::Result<std::unique_ptr<GstWebRtc>> GstWebRtc::Create(GMainContext* context, GstVideoCodec sendCodec) {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        std::string text = std::string("GStreamer did not start: ") + (error ? error->message : "unknown error");
        g_clear_error(&error);
        return engine::Failure(text);
    }
    std::vector<const char*> needed = {"webrtcbin", "appsrc", "appsink", "decodebin", "videoconvert"};
    if (sendCodec == GstVideoCodec::Vp8) needed.insert(needed.end(), {"vp8enc", "rtpvp8pay"});
    else needed.insert(needed.end(), {"x264enc", "rtph264pay"});
    for (const char* factory : needed) {
        GstElementFactory* f = gst_element_factory_find(factory);
        if (!f) return engine::Failure(std::string("GStreamer element missing: ") + factory);
        gst_object_unref(f);
    }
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
