#pragma once
// The camera side's WebRTC offer with its own connection id.

#include "platform/WebRtc.h"
#include "remote/SocketMessage.h"

namespace remote {

class OfferDescription final : public SocketMessage {
public:
    OfferDescription() : SocketMessage(SocketObjectKind::OfferDescription, "OfferDescription") {}
    platform::RTCSessionDescription Description;
    Text ConnectionId;
    // The offering device's operating system ("ios", ...); null when this app offers.
    Text System;
};

}  // namespace remote
