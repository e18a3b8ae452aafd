#pragma once
// The local record of the device's own WebSocket connection closing; never on the wire.

#include "remote/SocketObject.h"

namespace remote {

class SelfConnectionClosed final : public SocketObject {
public:
    explicit SelfConnectionClosed(int code = 0) : SocketObject(SocketObjectKind::SelfConnectionClosed), Code(code) {}
    // RFC 6455 close code (1000 normal, 1006 abnormal, ...); 0 when none was given.
    int Code = 0;
};

}  // namespace remote
