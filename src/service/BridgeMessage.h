#pragma once
// The JSON text the app's sign-in activity sends back: a result code (an ErrCode value), the
// authorization code for a successful "Login", and what the message answers.

#include <cstdint>

#include "service/Text.h"

namespace service {

struct BridgeMessage {
    int32_t Code = 0;
    Text Message;
    Text Type;

    bool operator==(const BridgeMessage&) const = default;
};

}  // namespace service
