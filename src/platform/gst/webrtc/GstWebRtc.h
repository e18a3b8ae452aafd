#pragma once
// platform::WebRtc on GStreamer's webrtcbin. Each peer connection is a pipeline of its own with one
// webrtcbin (bundle-policy max-bundle; STUN and TURN servers from the configuration; extra local
// addresses handed to its ICE agent). Outgoing video: RGBA pictures of a camera capture pushed into
// an appsrc, VP8- (or H.264-) encoded. Received video: VP8 or H.264, decoded and converted to RGBA into an
// appsink; UpdateOnce copies the newest picture into the track's texture.
//
// Threads: webrtcbin calls back on its own threads (promises, candidates, negotiation-needed,
// state notifications, new pads). Those callbacks only link prepared elements or copy values, and
// hand everything else to the main thread through the app's GLib context, where every callback of
// platform/WebRtc.h runs. Closing (pipeline to NULL) happens on the main thread.
//
// Implements: offers, answers, local and remote descriptions, remote candidates (by m-line index),
// outgoing VP8 or H.264 video tracks, received video tracks, connection states, negotiation-needed.
// Not: audio, data channels, renegotiation after the first exchange, simulcast.

#include <memory>
#include <string>
#include <vector>

#include "engine/Result.h"
#include "platform/WebRtc.h"

typedef struct _GMainContext GMainContext;

namespace platform {

// The codec of outgoing video: VP8 by default; H.264 (constrained baseline) for peers that decode
// nothing else.
enum class GstVideoCodec { Vp8, H264 };

class GstWebRtc final : public WebRtc {
public:
    // Whether this machine's GStreamer starts and has every element a GstWebRtc sending
    // `sendCodec` uses. A failure names the first missing plugin (also put into `missingPlugin`,
    // e.g. "webrtc") and the package that usually ships it. Asked by Create.
    static engine::Result<void> Check(GstVideoCodec sendCodec = GstVideoCodec::Vp8, std::string* missingPlugin = nullptr);
    // `context`: the context the frame loop pumps (null: the global default). Fails as Check does.
    static engine::Result<std::unique_ptr<GstWebRtc>> Create(GMainContext* context = nullptr,
                                                             GstVideoCodec sendCodec = GstVideoCodec::Vp8,
                                                             std::string* missingPlugin = nullptr);
    ~GstWebRtc() override;

    std::unique_ptr<RTCPeerConnection> CreatePeerConnection(const RTCConfiguration& configuration) override;
    std::shared_ptr<MediaStreamTrack> CreateVideoTrack(CameraCapture& capture, bool flipVertically) override;
    void UpdateOnce(std::uint64_t frame, double now) override;

    struct Shared;

private:
    explicit GstWebRtc(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}
    std::shared_ptr<Shared> _shared;
};

}  // namespace platform
