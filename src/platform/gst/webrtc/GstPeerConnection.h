#pragma once
// One peer connection: a pipeline with one webrtcbin. See GstWebRtc.h for the threads.

#include <memory>
#include <string>
#include <vector>

#include "platform/gst/webrtc/GstWebRtc.h"

namespace platform {

class GstPeerConnection final : public RTCPeerConnection {
public:
    // Null when webrtcbin cannot be made.
    static std::unique_ptr<GstPeerConnection> Create(std::shared_ptr<GstWebRtc::Shared> shared,
                                                     const RTCConfiguration& configuration);
    ~GstPeerConnection() override;

    std::shared_ptr<RTCSessionDescriptionAsyncOperation> CreateOffer() override;
    std::shared_ptr<RTCSessionDescriptionAsyncOperation> CreateAnswer() override;
    std::shared_ptr<RTCAsyncOperation> SetLocalDescription(const RTCSessionDescription& description) override;
    std::shared_ptr<RTCAsyncOperation> SetRemoteDescription(const RTCSessionDescription& description) override;
    bool AddIceCandidate(const RTCIceCandidate& candidate) override;
    void AddTrack(const std::shared_ptr<MediaStreamTrack>& track) override;
    RTCPeerConnectionState ConnectionState() const override { return _state; }
    void Close() override;

    struct Core;

    // The main-thread halves of webrtcbin's callbacks (called from the posted calls only).
    void LocalCandidate(unsigned mline, const std::string& candidate);
    void StateChanged();
    void TrackArrived(const std::string& streamId, bool video, std::shared_ptr<struct ReceivedPictureMailbox> mailbox);

private:
    GstPeerConnection() = default;
    void EnsureStarted();
    std::shared_ptr<RTCSessionDescriptionAsyncOperation> CreateDescription(const char* signal, const char* field);
    std::shared_ptr<RTCAsyncOperation> SetDescription(const char* signal, const RTCSessionDescription& description);

    std::shared_ptr<Core> _core;
    RTCPeerConnectionState _state = RTCPeerConnectionState::New;
    std::vector<std::shared_ptr<MediaStreamTrack>> _outgoing;
    std::vector<std::shared_ptr<class GstMediaStream>> _streams;
    // Steps handed to webrtcbin; Close ends those still under way.
    std::vector<std::weak_ptr<RTCAsyncOperation>> _pending;
    bool _started = false;
    bool _closed = false;
    bool _receiveTransceiverAdded = false;
};

}  // namespace platform
