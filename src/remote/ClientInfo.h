#pragma once
// A client's registration with the signalling service, and the service's announcement of it; also
// the element of the service's client list.

#include <vector>

#include "remote/Camera.h"
#include "remote/SocketMessage.h"

namespace remote {

class ClientInfo final : public SocketMessage {
public:
    ClientInfo() : SocketMessage(SocketObjectKind::ClientInfo, "ClientInfo") {}
    // DeviceName is the base member (one "DeviceName" key on the wire).
    Text ClientType;
    // "Server" (receives video) or "Client" (a camera).
    Text CleintRoleType;
    std::vector<Camera> Cameras;
};

}  // namespace remote
