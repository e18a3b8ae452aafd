#pragma once
// The service's greeting on a new WebSocket connection.

#include "remote/SocketMessage.h"

namespace remote {

class SocketConnectSuccess final : public SocketMessage {
public:
    SocketConnectSuccess() : SocketMessage(SocketObjectKind::SocketConnectSuccess, "SocketConnectSuccess") {}
};

}  // namespace remote
