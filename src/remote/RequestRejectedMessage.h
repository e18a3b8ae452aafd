#pragma once
// The addressed client refuses a camera request. Its Type stays null.

#include "remote/SocketMessage.h"

namespace remote {

class RequestRejectedMessage final : public SocketMessage {
public:
    RequestRejectedMessage() : SocketMessage(SocketObjectKind::RequestRejectedMessage, nullptr) {}
};

}  // namespace remote
