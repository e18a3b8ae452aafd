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
    // A random secret of the registering device. A device without an access token proves with it
    // on its later registrations that the id is still its own (the service keeps only its hash and
    // never passes it on); a token's device sends it too, and the service ignores it there.
    Text ClientSecret;
};

}  // namespace remote
