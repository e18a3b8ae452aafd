#pragma once
// One side ended the peer connection with this (its own) connection id.

#include "remote/SocketMessage.h"

namespace remote {

class ConnectionCloseMessage final : public SocketMessage {
public:
    ConnectionCloseMessage() : SocketMessage(SocketObjectKind::ConnectionCloseMessage, "ConnectionCloseMessage") {}
    Text ConnectionId;
};

}  // namespace remote
