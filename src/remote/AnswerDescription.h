#pragma once
// The receiving side's WebRTC answer: the offer's connection id back, and its own as PeerId.

#include "platform/WebRtc.h"
#include "remote/SocketMessage.h"

namespace remote {

class AnswerDescription final : public SocketMessage {
public:
    AnswerDescription() : SocketMessage(SocketObjectKind::AnswerDescription, "AnswerDescription") {}
    platform::RTCSessionDescription Description;
    Text ConnectionId;
    Text PeerId;
};

}  // namespace remote
