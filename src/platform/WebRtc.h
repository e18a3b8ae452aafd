#pragma once
// WebRTC peer connections as the app sees them, with the W3C names for their values: session
// descriptions, ICE candidates and servers, connection states, received tracks that decode into a
// texture, and outgoing video tracks fed from a camera capture. Asynchronous steps (offers,
// answers, descriptions) are operations a frame task waits for. Every callback runs on the main
// thread. No library header is needed to use it; the webrtcbin implementation is in
// gst/webrtc/GstWebRtc.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Task.h"

namespace engine {
class Texture;
}

namespace platform {

class CameraCapture;

// The SDP type as a number, as it travels in signalling messages.
enum class RTCSdpType : int32_t { Offer = 0, Pranswer = 1, Answer = 2, Rollback = 3 };

struct RTCSessionDescription {
    RTCSdpType type = RTCSdpType::Offer;
    std::string sdp;
};

// The plain record of a candidate as it travels in signalling messages.
struct RTCIceCandidateInit {
    std::string candidate;
    std::optional<std::string> sdpMid;
    std::optional<int32_t> sdpMLineIndex;
};

// The library's candidate object.
struct RTCIceCandidate {
    std::string Candidate;
    std::optional<std::string> SdpMid;
    std::optional<int32_t> SdpMLineIndex;
};

enum class RTCIceCredentialType { Password, OAuth };

struct RTCIceServer {
    std::vector<std::string> urls;
    std::string username;
    std::string credential;
    RTCIceCredentialType credentialType = RTCIceCredentialType::Password;
};

struct RTCConfiguration {
    std::vector<RTCIceServer> iceServers;
    // Extra local addresses for ICE to gather on. ICE skips loopback interfaces, so tests that
    // connect two peers on one machine add "127.0.0.1" here.
    std::vector<std::string> extraLocalAddresses;
};

enum class RTCPeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
inline const char* RTCPeerConnectionStateName(RTCPeerConnectionState state) {
    switch (state) {
        case RTCPeerConnectionState::New: return "new";
        case RTCPeerConnectionState::Connecting: return "connecting";
        case RTCPeerConnectionState::Connected: return "connected";
        case RTCPeerConnectionState::Disconnected: return "disconnected";
        case RTCPeerConnectionState::Failed: return "failed";
        case RTCPeerConnectionState::Closed: return "closed";
    }
    return "unknown";
}

// An asynchronous step; done once, on the main thread. `co_await engine::Wait::Until([op] { return
// op->IsDone(); })` waits for it.
class RTCAsyncOperation {
public:
    bool IsDone() const { return _done; }
    bool IsError() const { return !_error.empty(); }
    const std::string& Error() const { return _error; }
    // For implementations: ends the step (an empty error for success).
    void Finish(std::string error = {}) {
        _error = std::move(error);
        _done = true;
    }

private:
    bool _done = false;
    std::string _error;
};

class RTCSessionDescriptionAsyncOperation : public RTCAsyncOperation {
public:
    RTCSessionDescription Desc;
};

enum class TrackKind { Audio, Video };

// A media track: received (its pictures decode into Texture) or outgoing (fed from a capture).
class MediaStreamTrack {
public:
    virtual ~MediaStreamTrack() = default;
    virtual TrackKind Kind() const = 0;
    virtual const std::string& Id() const = 0;
    // Stops the track and frees what it holds; safe to call twice.
    virtual void Dispose() = 0;
    virtual bool IsDisposed() const = 0;
};

// A received video track. OnVideoReceived runs with the texture its pictures decode into, when the
// first picture arrived and again whenever the picture size changed; the texture is refreshed by
// WebRtc::Update while it runs.
class VideoStreamTrack : public MediaStreamTrack {
public:
    TrackKind Kind() const override { return TrackKind::Video; }
    std::function<void(const std::shared_ptr<engine::Texture>& texture)> OnVideoReceived;
    // The texture, null before the first picture.
    virtual std::shared_ptr<engine::Texture> Texture() const = 0;
};

class MediaStream {
public:
    virtual ~MediaStream() = default;
    virtual const std::string& Id() const = 0;
    virtual std::vector<std::shared_ptr<MediaStreamTrack>> GetTracks() const = 0;
    // Runs when a track leaves the stream (the connection closed or the peer removed it).
    std::function<void(const std::shared_ptr<MediaStreamTrack>& track)> OnRemoveTrack;
    // Disposes every track; safe to call twice.
    virtual void Dispose() = 0;
};

struct RTCTrackEvent {
    std::shared_ptr<MediaStreamTrack> Track;
    std::vector<std::shared_ptr<MediaStream>> Streams;
};

class RTCPeerConnection {
public:
    virtual ~RTCPeerConnection() = default;

    std::function<void(const RTCIceCandidate& candidate)> OnIceCandidate;
    std::function<void(const RTCTrackEvent& event)> OnTrack;
    std::function<void(RTCPeerConnectionState state)> OnConnectionStateChange;
    std::function<void()> OnNegotiationNeeded;

    virtual std::shared_ptr<RTCSessionDescriptionAsyncOperation> CreateOffer() = 0;
    virtual std::shared_ptr<RTCSessionDescriptionAsyncOperation> CreateAnswer() = 0;
    virtual std::shared_ptr<RTCAsyncOperation> SetLocalDescription(const RTCSessionDescription& description) = 0;
    virtual std::shared_ptr<RTCAsyncOperation> SetRemoteDescription(const RTCSessionDescription& description) = 0;
    // False when the candidate cannot be used (not a candidate line, no m-line index).
    virtual bool AddIceCandidate(const RTCIceCandidate& candidate) = 0;
    // Adds an outgoing track made by WebRtc::CreateVideoTrack; negotiation-needed follows.
    virtual void AddTrack(const std::shared_ptr<MediaStreamTrack>& track) = 0;
    virtual RTCPeerConnectionState ConnectionState() const = 0;
    // Ends the connection: steps still under way end with an error, and no callback runs after it.
    // Safe to call twice.
    virtual void Close() = 0;
};

class WebRtc {
public:
    virtual ~WebRtc() = default;
    virtual std::unique_ptr<RTCPeerConnection> CreatePeerConnection(const RTCConfiguration& configuration) = 0;
    // An outgoing video track fed with the capture's pictures (which stays owned by the caller and
    // must outlive the track). `flipVertically` turns sources whose rows run bottom to top upright;
    // camera captures deliver rows top to bottom and take false.
    virtual std::shared_ptr<MediaStreamTrack> CreateVideoTrack(CameraCapture& capture, bool flipVertically) = 0;
    // One step of the per-frame work: feeds new capture pictures to outgoing tracks and copies
    // received pictures into their textures. Update runs it every frame as a frame task.
    virtual void UpdateOnce(std::uint64_t frame, double now) = 0;
    engine::Task Update();
};

inline engine::Task WebRtc::Update() {
    for (;;) {
        const engine::FrameTime& time = engine::App::Current().Time();
        UpdateOnce(time.FrameCount(), time.RealTime());
        co_await engine::Wait::NextFrame();
    }
}

}  // namespace platform
