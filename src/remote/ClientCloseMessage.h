#pragma once
// The service reports that the client in SenderClientId disconnected.

#include "remote/SocketMessage.h"

namespace remote {

class ClientCloseMessage final : public SocketMessage {
public:
    ClientCloseMessage() : SocketMessage(SocketObjectKind::ClientCloseMessage, "ClientCloseMessage") {}
};

}  // namespace remote
