#pragma once
// The practice device tells the signalling service the secret of the pairing link its panel shows
// now; PairingSecret null withdraws it, and the links shown before no longer pair. For the service
// only (ReceiverClientId null); it is never relayed.

#include "remote/SocketMessage.h"

namespace remote {

class PairingLinkMessage final : public SocketMessage {
public:
    PairingLinkMessage() : SocketMessage(SocketObjectKind::PairingLinkMessage, "PairingLinkMessage") {}
    Text PairingSecret;
};

}  // namespace remote
