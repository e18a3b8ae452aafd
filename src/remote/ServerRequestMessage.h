#pragma once
// A request for a camera of the addressed client, at one of its sizes.

#include "remote/ClientResolution.h"
#include "remote/SocketMessage.h"

namespace remote {

class ServerRequestMessage final : public SocketMessage {
public:
    ServerRequestMessage() : SocketMessage(SocketObjectKind::ServerRequestMessage, "ServerRequestMessage") {}
    Text CameraName;
    ClientResolution Resolution;
};

}  // namespace remote
