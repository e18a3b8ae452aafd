#pragma once
// What the sign-in screen implements to receive the sign-in activity's answer: a BridgeMessage
// JSON text ({"Code":0,"Message":"<authorization code>","Type":"Login"}, or Code -2 when the user
// cancelled or the time ran out). A component under the sign-in screen's "Login" object that also
// derives from this receives the answer on the main thread.

#include <string>

namespace platform {

class SignInMessageReceiver {
public:
    virtual ~SignInMessageReceiver() = default;
    virtual void ReceiveMessage(const std::string& bridgeMessageJson) = 0;
};

}  // namespace platform
