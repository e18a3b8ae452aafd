#pragma once
// One local ICE candidate of the sender's connection (ConnectionId is the sender's own id).

#include "platform/WebRtc.h"
#include "remote/SocketMessage.h"

namespace remote {

class IceCandidateNotification final : public SocketMessage {
public:
    IceCandidateNotification() : SocketMessage(SocketObjectKind::IceCandidateNotification, "IceCandidateNotification") {}
    platform::RTCIceCandidateInit IceCandidateInit;
    Text ConnectionId;

    // The library's candidate made from IceCandidateInit; never written.
    platform::RTCIceCandidate Candidate() const {
        return {IceCandidateInit.candidate, IceCandidateInit.sdpMid, IceCandidateInit.sdpMLineIndex};
    }
};

}  // namespace remote
