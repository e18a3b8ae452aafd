#pragma once
// The base of every signalling message: who sends it, for whom, and the class's short name.
// Messages are plain records; the sender hands one to the transport and keeps no reference.

#include <optional>
#include <string>
#include <string_view>

#include "remote/SocketObject.h"

namespace remote {

using Text = std::optional<std::string>;

class SocketMessage : public SocketObject {
public:
    // The short class name, e.g. "OfferDescription"; preset by every class but
    // RequestRejectedMessage. Informational only.
    Text Type;
    Text UserId;
    Text DeviceName;
    Text SenderClientId;
    // Null when the message is for the service itself.
    Text ReceiverClientId;

protected:
    SocketMessage(SocketObjectKind kind, const char* type) : SocketObject(kind) {
        if (type) Type = type;
    }
};

}  // namespace remote
