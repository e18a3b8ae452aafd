#define GST_USE_UNSTABLE_API
#include "platform/gst/webrtc/GstPeerConnection.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>

#include "engine/Log.h"
#include "platform/gst/GstRef.h"
#include "platform/gst/webrtc/GstMediaStream.h"
#include "platform/gst/webrtc/GstOutgoingVideoTrack.h"
#include "platform/gst/webrtc/GstReceivedVideoTrack.h"
#include "platform/gst/webrtc/GstWebRtcShared.h"
#include "platform/gst/webrtc/MainThreadPost.h"

namespace platform {

// The WebRTC types this file holds: transceivers are GstObjects; a session description has one
// owner, like a structure, and is adopted and freed, never shared.
template <> struct GstRefTraits<GstWebRTCRTPTransceiver> : GstObjectRefTraits {};
template <> struct GstRefTraits<GstWebRTCSessionDescription> {
    static constexpr bool CanRef = false;
    static void Unref(void* p) { gst_webrtc_session_description_free(static_cast<GstWebRTCSessionDescription*>(p)); }
};

// What webrtcbin's callbacks point at. Owner is set and cleared on the main thread only; the
// GStreamer threads read nothing but the elements and the context.
struct GstPeerConnection::Core {
    std::shared_ptr<GstWebRtc::Shared> Shared;
    GstRef<GstElement> Pipeline;
    GstElement* WebRtc = nullptr;    // borrowed from the pipeline
    GstPeerConnection* Owner = nullptr;
    std::atomic<bool> Closing{false};
    std::weak_ptr<Core> Self;

    // Runs `call` on the main thread if the connection is still open by then. Any thread.
    void Post(std::function<void(GstPeerConnection&)> call) {
        std::weak_ptr<Core> weak = Self;
        webrtc::PostToContext(Shared->Context, [weak, call = std::move(call)] {
            auto core = weak.lock();
            if (core && core->Owner && !core->Closing) call(*core->Owner);
        });
    }
};

namespace {

using Core = GstPeerConnection::Core;

GstWebRTCSDPType ToGst(RTCSdpType type) {
    switch (type) {
        case RTCSdpType::Offer: return GST_WEBRTC_SDP_TYPE_OFFER;
        case RTCSdpType::Pranswer: return GST_WEBRTC_SDP_TYPE_PRANSWER;
        case RTCSdpType::Answer: return GST_WEBRTC_SDP_TYPE_ANSWER;
        case RTCSdpType::Rollback: return GST_WEBRTC_SDP_TYPE_ROLLBACK;
    }
    return GST_WEBRTC_SDP_TYPE_OFFER;
}

RTCSdpType FromGst(GstWebRTCSDPType type) {
    switch (type) {
        case GST_WEBRTC_SDP_TYPE_PRANSWER: return RTCSdpType::Pranswer;
        case GST_WEBRTC_SDP_TYPE_ANSWER: return RTCSdpType::Answer;
        case GST_WEBRTC_SDP_TYPE_ROLLBACK: return RTCSdpType::Rollback;
        default: return RTCSdpType::Offer;
    }
}

RTCPeerConnectionState FromGst(GstWebRTCPeerConnectionState state) {
    switch (state) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return RTCPeerConnectionState::Connecting;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return RTCPeerConnectionState::Connected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return RTCPeerConnectionState::Disconnected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return RTCPeerConnectionState::Failed;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return RTCPeerConnectionState::Closed;
        default: return RTCPeerConnectionState::New;
    }
}

// "stun:host:port" -> "stun://host:port"; "turn:host:port?transport=tcp" with a user and a
// credential -> "turn://user:credential@host:port?transport=tcp".
std::string GstIceUrl(const std::string& url, const RTCIceServer& server) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    const std::string scheme = url.substr(0, colon);
    std::string rest = url.substr(colon + 1);
    if (rest.rfind("//", 0) == 0) rest = rest.substr(2);
    if (scheme == "stun" || scheme == "stuns") return scheme + "://" + rest;
    if (scheme != "turn" && scheme != "turns") return {};
    gchar* user = g_uri_escape_string(server.username.c_str(), nullptr, FALSE);
    gchar* credential = g_uri_escape_string(server.credential.c_str(), nullptr, FALSE);
    std::string out = scheme + "://" + user + ":" + credential + "@" + rest;
    g_free(user);
    g_free(credential);
    return out;
}

struct PromiseData {
    std::shared_ptr<GstPeerConnection::Core> Owner;
    std::shared_ptr<RTCAsyncOperation> Operation;
    std::shared_ptr<RTCSessionDescriptionAsyncOperation> Description;  // for create-offer/answer
    const char* Field = nullptr;
};

std::string ReplyError(const GstStructure* reply) {
    // Setting a description replies with no structure when it went well.
    if (!reply) return {};
    if (!gst_structure_has_field(reply, "error")) return {};
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    std::string text = error ? error->message : "error";
    g_clear_error(&error);
    return text;
}

// --- GStreamer callbacks (webrtcbin's threads and streaming threads) ---

// Promise replies: copy the values and hand the end of the step to the main thread.
void OnPromise(GstPromise* promise, gpointer data) {
    auto* d = static_cast<PromiseData*>(data);
    std::string error;
    RTCSessionDescription description;
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        error = "the step was interrupted";
    } else {
        const GstStructure* reply = gst_promise_get_reply(promise);
        error = ReplyError(reply);
        if (error.empty() && d->Field && !reply) error = "no reply";
        if (error.empty() && d->Field) {
            GstWebRTCSessionDescription* copied = nullptr;
            gst_structure_get(reply, d->Field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &copied, nullptr);
            // A copy of the reply's description: ours to free.
            if (auto desc = GstRef<GstWebRTCSessionDescription>::Adopt(copied)) {
                gchar* text = gst_sdp_message_as_text(desc.Get()->sdp);
                description.type = FromGst(desc.Get()->type);
                description.sdp = text ? text : "";
                g_free(text);
            } else {
                error = "no session description in the reply";
            }
        }
    }
    // Ends the step on the main thread even if the connection is gone, so no waiting task hangs.
    auto operation = d->Operation;
    auto descriptionOp = d->Description;
    webrtc::PostToContext(d->Owner->Shared->Context, [operation, descriptionOp, description, error] {
        if (operation->IsDone()) return;  // ended by Close meanwhile
        if (descriptionOp) {
            descriptionOp->Desc = description;
            descriptionOp->Finish(error);
        } else {
            operation->Finish(error);
        }
    });
}

void GstOnIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* core = static_cast<Core*>(data);
    if (core->Closing) return;
    std::string text = candidate ? candidate : "";
    core->Post([mline, text](GstPeerConnection& pc) { pc.LocalCandidate(mline, text); });
}

void GstOnNegotiationNeeded(GstElement*, gpointer data) {
    auto* core = static_cast<Core*>(data);
    if (core->Closing) return;
    core->Post([](GstPeerConnection& pc) {
        if (pc.OnNegotiationNeeded) pc.OnNegotiationNeeded();
    });
}

void GstOnConnectionState(GObject*, GParamSpec*, gpointer data) {
    auto* core = static_cast<Core*>(data);
    if (core->Closing) return;
    // The property is read on the main thread: webrtcbin may hold its lock while notifying.
    core->Post([](GstPeerConnection& pc) { pc.StateChanged(); });
}

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
    auto* mailbox = static_cast<ReceivedPictureMailbox*>(data);
    // Transfer full: the sample is ours, and the mailbox takes it on.
    if (auto sample = GstRef<GstSample>::Adopt(gst_app_sink_pull_sample(sink))) mailbox->Put(std::move(sample));
    return GST_FLOW_OK;
}

void OnDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
    // Depayloaders ask the sender for a key frame after loss, so the picture recovers quickly.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "request-keyframe"))
        g_object_set(element, "request-keyframe", TRUE, nullptr);
}

// decodebin's new pad: the decoded video goes on to the conversion (a streaming thread).
void OnDecodedPad(GstElement*, GstPad* pad, gpointer data) {
    auto* convert = static_cast<GstElement*>(data);
    auto sink = GstRef<GstPad>::Adopt(gst_element_get_static_pad(convert, "sink"));  // transfer full: ours
    if (!gst_pad_is_linked(sink.Get())) gst_pad_link(pad, sink.Get());
}

// queue ! decodebin ! videoconvert ! RGBA ! appsink "sink", with a ghost sink pad. The bin is
// ours (sunk); it holds the only references to its elements once this returns.
GstRef<GstElement> MakeDecodingBin() {
    // The new elements are floating: each is ours until the end of this call.
    auto bin = GstRef<GstElement>::Sink(gst_bin_new(nullptr));
    auto queue = GstRef<GstElement>::Sink(gst_element_factory_make("queue", nullptr));
    auto decode = GstRef<GstElement>::Sink(gst_element_factory_make("decodebin", nullptr));
    auto convert = GstRef<GstElement>::Sink(gst_element_factory_make("videoconvert", nullptr));
    auto filter = GstRef<GstElement>::Sink(gst_element_factory_make("capsfilter", nullptr));
    auto sink = GstRef<GstElement>::Sink(gst_element_factory_make("appsink", "sink"));
    if (!queue || !decode || !convert || !filter || !sink) return nullptr;
    // Transfer full: the caps are ours; the capsfilter takes a reference of its own.
    auto rgba = GstRef<GstCaps>::Adopt(gst_caps_from_string("video/x-raw,format=RGBA"));
    g_object_set(filter.Get(), "caps", rgba.Get(), nullptr);
    g_object_set(sink.Get(), "sync", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
    // The bin takes a reference of its own to each element.
    gst_bin_add_many(GST_BIN(bin.Get()), queue.Get(), decode.Get(), convert.Get(), filter.Get(), sink.Get(), nullptr);
    gst_element_link(queue.Get(), decode.Get());
    gst_element_link_many(convert.Get(), filter.Get(), sink.Get(), nullptr);
    // The signal borrows the conversion, which the bin keeps as long as the decoder.
    g_signal_connect(decode.Get(), "pad-added", G_CALLBACK(OnDecodedPad), convert.Get());
    g_signal_connect(bin.Get(), "deep-element-added", G_CALLBACK(OnDeepElementAdded), nullptr);
    // Transfer full: the pad is ours; the ghost pad takes its own reference to its target, and
    // the bin sinks the ghost pad's floating reference.
    auto target = GstRef<GstPad>::Adopt(gst_element_get_static_pad(queue.Get(), "sink"));
    gst_element_add_pad(bin.Get(), gst_ghost_pad_new("sink", target.Get()));
    return bin;
}

// A new received stream: link it at once to a prepared decoding branch (this is a streaming
// thread), then tell the main thread.
void GstOnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* core = static_cast<Core*>(data);
    if (core->Closing || GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    bool video = true;
    if (auto caps = GstRef<GstCaps>::Adopt(gst_pad_get_current_caps(pad))) {  // transfer full: ours
        const GstStructure* s = gst_caps_get_structure(caps.Get(), 0);
        const gchar* media = s ? gst_structure_get_string(s, "media") : nullptr;
        video = !media || g_strcmp0(media, "video") == 0;
    }
    // Ours until the end of this call; the pipeline takes a reference of its own.
    GstRef<GstElement> bin;
    if (video) {
        bin = MakeDecodingBin();
    } else {
        GError* error = nullptr;
        bin = GstRef<GstElement>::Sink(gst_parse_bin_from_description("queue ! fakesink sync=false", TRUE, &error));
        g_clear_error(&error);
    }
    if (!bin) return;
    std::shared_ptr<ReceivedPictureMailbox> mailbox;
    if (video) {
        mailbox = std::make_shared<ReceivedPictureMailbox>();
        auto sink = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(bin.Get()), "sink"));  // transfer full
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = OnNewSample;
        // The mailbox lives as long as the appsink (released with the callbacks).
        auto* held = new std::shared_ptr<ReceivedPictureMailbox>(mailbox);
        gst_app_sink_set_callbacks(GST_APP_SINK(sink.Get()), &callbacks, held->get(),
                                   [](gpointer) {});
        g_object_set_data_full(G_OBJECT(sink.Get()), "stepback-mailbox", held,
                               [](gpointer p) { delete static_cast<std::shared_ptr<ReceivedPictureMailbox>*>(p); });
    }
    gst_bin_add(GST_BIN(core->Pipeline.Get()), bin.Get());
    gst_element_sync_state_with_parent(bin.Get());
    auto sinkPad = GstRef<GstPad>::Adopt(gst_element_get_static_pad(bin.Get(), "sink"));  // transfer full: ours
    gst_pad_link(pad, sinkPad.Get());
    gchar* padName = gst_pad_get_name(pad);
    std::string streamId = padName ? padName : "stream";
    g_free(padName);
    core->Post([streamId, video, mailbox](GstPeerConnection& pc) { pc.TrackArrived(streamId, video, mailbox); });
}

}  // namespace

std::unique_ptr<GstPeerConnection> GstPeerConnection::Create(std::shared_ptr<GstWebRtc::Shared> shared,
                                                             const RTCConfiguration& configuration) {
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc) {
        engine::Log::Error("WebRTC: webrtcbin is missing (gstreamer1.0-plugins-bad, gstreamer1.0-nice)");
        return nullptr;
    }
    std::unique_ptr<GstPeerConnection> pc(new GstPeerConnection());
    pc->_core = std::make_shared<Core>();
    Core& core = *pc->_core;
    core.Self = pc->_core;
    core.Shared = std::move(shared);
    core.Owner = pc.get();
    // Floating: sunk, the connection's own until Close.
    core.Pipeline = GstRef<GstElement>::Sink(gst_pipeline_new(nullptr));
    core.WebRtc = webrtc;
    // The pipeline sinks webrtcbin's floating reference; we borrow it from then on.
    gst_bin_add(GST_BIN(core.Pipeline.Get()), webrtc);
    gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-bundle");
    bool stunSet = false;
    for (const RTCIceServer& server : configuration.iceServers) {
        for (const std::string& url : server.urls) {
            const std::string gstUrl = GstIceUrl(url, server);
            if (gstUrl.rfind("stun", 0) == 0) {
                if (!stunSet) g_object_set(webrtc, "stun-server", gstUrl.c_str(), nullptr);
                stunSet = true;
            } else if (!gstUrl.empty()) {
                gboolean added = FALSE;
                g_signal_emit_by_name(webrtc, "add-turn-server", gstUrl.c_str(), &added);
                if (!added) engine::Log::Warning("WebRTC: a TURN server was not taken: " + url);
            }
        }
    }
    if (!configuration.extraLocalAddresses.empty()) {
        GObject* agent = nullptr;
        g_object_get(webrtc, "ice-agent", &agent, nullptr);
        if (agent) {
            for (const std::string& address : configuration.extraLocalAddresses) {
                gboolean ok = FALSE;
                g_signal_emit_by_name(agent, "add-local-ip-address", address.c_str(), &ok);
            }
            g_object_unref(agent);
        }
    }
    g_signal_connect(webrtc, "on-negotiation-needed", G_CALLBACK(GstOnNegotiationNeeded), &core);
    g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(GstOnIceCandidate), &core);
    g_signal_connect(webrtc, "notify::connection-state", G_CALLBACK(GstOnConnectionState), &core);
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(GstOnPadAdded), &core);
    return pc;
}

GstPeerConnection::~GstPeerConnection() { Close(); }

void GstPeerConnection::EnsureStarted() {
    if (_started || _closed) return;
    _started = true;
    if (gst_element_set_state(_core->Pipeline.Get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        engine::Log::Error("WebRTC: the peer connection's pipeline did not start");
}

std::shared_ptr<RTCSessionDescriptionAsyncOperation> GstPeerConnection::CreateDescription(const char* signal,
                                                                                          const char* field) {
    auto op = std::make_shared<RTCSessionDescriptionAsyncOperation>();
    if (_closed) {
        op->Finish("the connection is closed");
        return op;
    }
    EnsureStarted();
    std::erase_if(_pending, [](const auto& weak) {
        auto pending = weak.lock();
        return !pending || pending->IsDone();
    });
    _pending.push_back(op);
    auto* data = new PromiseData{_core, op, op, field};
    // Transfer full: our reference to the promise; webrtcbin takes its own for the reply.
    auto promise = GstRef<GstPromise>::Adopt(gst_promise_new_with_change_func(
        OnPromise, data, [](gpointer p) { delete static_cast<PromiseData*>(p); }));
    g_signal_emit_by_name(_core->WebRtc, signal, nullptr, promise.Get());
    return op;
}

std::shared_ptr<RTCSessionDescriptionAsyncOperation> GstPeerConnection::CreateOffer() {
    return CreateDescription("create-offer", "offer");
}

std::shared_ptr<RTCSessionDescriptionAsyncOperation> GstPeerConnection::CreateAnswer() {
    return CreateDescription("create-answer", "answer");
}

std::shared_ptr<RTCAsyncOperation> GstPeerConnection::SetDescription(const char* signal,
                                                                     const RTCSessionDescription& description) {
    auto op = std::make_shared<RTCAsyncOperation>();
    if (_closed) {
        op->Finish("the connection is closed");
        return op;
    }
    GstSDPMessage* sdp = nullptr;
    // GStreamer's SDP parser takes almost anything; a session description starts with its version.
    if (description.sdp.rfind("v=", 0) != 0) {
        op->Finish("not an SDP text");
        return op;
    }
    if (gst_sdp_message_new_from_text(description.sdp.c_str(), &sdp) != GST_SDP_OK || !sdp) {
        op->Finish("not an SDP text");
        return op;
    }
    EnsureStarted();
    // The description takes the SDP message; we own the description, the signal copies it.
    auto desc = GstRef<GstWebRTCSessionDescription>::Adopt(gst_webrtc_session_description_new(ToGst(description.type), sdp));
    std::erase_if(_pending, [](const auto& weak) {
        auto pending = weak.lock();
        return !pending || pending->IsDone();
    });
    _pending.push_back(op);
    auto* data = new PromiseData{_core, op, nullptr, nullptr};
    // Transfer full: our reference to the promise; webrtcbin takes its own for the reply.
    auto promise = GstRef<GstPromise>::Adopt(gst_promise_new_with_change_func(
        OnPromise, data, [](gpointer p) { delete static_cast<PromiseData*>(p); }));
    g_signal_emit_by_name(_core->WebRtc, signal, desc.Get(), promise.Get());
    return op;
}

std::shared_ptr<RTCAsyncOperation> GstPeerConnection::SetLocalDescription(const RTCSessionDescription& description) {
    return SetDescription("set-local-description", description);
}

std::shared_ptr<RTCAsyncOperation> GstPeerConnection::SetRemoteDescription(const RTCSessionDescription& description) {
    if (!_closed && description.type == RTCSdpType::Offer && _outgoing.empty() && !_receiveTransceiverAdded) {
        // Answering: a receive-only video transceiver with the codecs we decode, so the offerer
        // (a browser in particular) picks one of them.
        _receiveTransceiverAdded = true;
        // Transfer full: the caps are ours; the transceiver takes a reference of its own.
        auto caps = GstRef<GstCaps>::Adopt(gst_caps_from_string(
            "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000;"
            "application/x-rtp,media=video,encoding-name=H264,payload=102,clock-rate=90000,packetization-mode=(string)1"));
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name(_core->WebRtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps.Get(),
                              &transceiver);
        // The signal returns a reference to the new transceiver (transfer full); webrtcbin keeps
        // its own, so ours is dropped at once.
        GstRef<GstWebRTCRTPTransceiver>::Adopt(transceiver).Reset();
    }
    return SetDescription("set-remote-description", description);
}

bool GstPeerConnection::AddIceCandidate(const RTCIceCandidate& candidate) {
    if (_closed) return false;
    if (candidate.Candidate.empty()) return true;  // end of candidates: nothing to do
    if (!candidate.SdpMLineIndex && !candidate.SdpMid) return false;
    // Under max-bundle every m-line shares one transport; the index is what webrtcbin uses.
    const guint mline = candidate.SdpMLineIndex ? static_cast<guint>(*candidate.SdpMLineIndex) : 0u;
    EnsureStarted();
    g_signal_emit_by_name(_core->WebRtc, "add-ice-candidate", mline, candidate.Candidate.c_str());
    return true;
}

void GstPeerConnection::AddTrack(const std::shared_ptr<MediaStreamTrack>& track) {
    auto outgoing = std::dynamic_pointer_cast<GstOutgoingVideoTrack>(track);
    if (_closed || !outgoing || !outgoing->Bin()) {
        engine::Log::Error("WebRTC: AddTrack takes an open connection and a track made by this WebRtc");
        return;
    }
    GstElement* bin = outgoing->Bin();
    // The track keeps its own reference to the bin; the pipeline takes one of its own as its
    // parent (the bin is not floating), so nothing more is added here.
    gst_bin_add(GST_BIN(_core->Pipeline.Get()), bin);
    // Transfer full, both: the pads are ours while they are linked; the request pad stays on
    // webrtcbin, which keeps its own reference.
    auto src = GstRef<GstPad>::Adopt(gst_element_get_static_pad(bin, "src"));
    auto sink = GstRef<GstPad>::Adopt(gst_element_request_pad_simple(_core->WebRtc, "sink_%u"));
    if (gst_pad_link(src.Get(), sink.Get()) != GST_PAD_LINK_OK) engine::Log::Error("WebRTC: the video track could not be linked");
    _outgoing.push_back(track);
    if (_started) gst_element_sync_state_with_parent(bin);
    EnsureStarted();
    outgoing->Attached();
}

void GstPeerConnection::LocalCandidate(unsigned mline, const std::string& candidate) {
    RTCIceCandidate c;
    c.Candidate = candidate;
    c.SdpMLineIndex = static_cast<int32_t>(mline);
    GstWebRTCSessionDescription* copied = nullptr;
    g_object_get(_core->WebRtc, "local-description", &copied, nullptr);
    // A copy of the property's description: ours to free.
    if (auto local = GstRef<GstWebRTCSessionDescription>::Adopt(copied)) {
        if (mline < gst_sdp_message_medias_len(local.Get()->sdp)) {
            const GstSDPMedia* media = gst_sdp_message_get_media(local.Get()->sdp, mline);
            if (const gchar* mid = gst_sdp_media_get_attribute_val(media, "mid")) c.SdpMid = mid;
        }
    }
    if (OnIceCandidate) OnIceCandidate(c);
}

void GstPeerConnection::StateChanged() {
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(_core->WebRtc, "connection-state", &state, nullptr);
    const RTCPeerConnectionState mapped = FromGst(state);
    if (mapped == _state) return;
    _state = mapped;
    if (OnConnectionStateChange) OnConnectionStateChange(mapped);
}

void GstPeerConnection::TrackArrived(const std::string& streamId, bool video,
                                     std::shared_ptr<ReceivedPictureMailbox> mailbox) {
    std::shared_ptr<GstMediaStream> stream;
    for (auto& s : _streams)
        if (s->Id() == streamId) stream = s;
    if (!stream) {
        stream = std::make_shared<GstMediaStream>(streamId);
        _streams.push_back(stream);
    }
    RTCTrackEvent event;
    if (video) {
        gchar* id = g_uuid_string_random();
        auto track = std::make_shared<GstReceivedVideoTrack>(id, std::move(mailbox));
        g_free(id);
        _core->Shared->Received.push_back(track);
        event.Track = track;
    } else {
        return;  // audio is not played
    }
    stream->Add(event.Track);
    event.Streams = {stream};
    if (OnTrack) OnTrack(event);
}

void GstPeerConnection::Close() {
    if (_closed) return;
    _closed = true;
    _core->Closing = true;
    for (auto& track : _outgoing) track->Dispose();
    if (_core->Pipeline) {
        gst_element_set_state(_core->Pipeline.Get(), GST_STATE_NULL);
        g_signal_handlers_disconnect_by_data(_core->WebRtc, _core.get());
        _core->Pipeline.Reset();
        _core->WebRtc = nullptr;
    }
    _core->Owner = nullptr;
    // Steps webrtcbin dropped unanswered when it stopped end here, so no waiting task hangs.
    for (auto& weak : _pending)
        if (auto op = weak.lock(); op && !op->IsDone()) op->Finish("the connection was closed");
    _pending.clear();
    // The received tracks leave their streams.
    auto streams = std::move(_streams);
    _streams.clear();
    for (auto& stream : streams) stream->RemoveAll();
    const bool changed = _state != RTCPeerConnectionState::Closed;
    _state = RTCPeerConnectionState::Closed;
    (void)changed;  // no callback runs after Close
}

}  // namespace platform
