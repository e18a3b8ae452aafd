#pragma once
// What the sign-in screen implements to receive the sign-in activity's answer: a BridgeMessage
// JSON text ({"Code":0,"Message":"<authorization code>","Type":"Login"}, or Code -2 when the user
// cancelled or the time ran out). A component under the sign-in screen's "Login" object that also
// derives from this receives the answer on the main thread, and the two desktop notes: that the
// wait ran out of time (after its Code -2 answer), and the sign-in address when no browser could
// be opened for it (the flow keeps waiting; the screen shows the address to open elsewhere).

#include <string>

namespace platform {

class SignInMessageReceiver {
public:
    virtual ~SignInMessageReceiver() = default;
    virtual void ReceiveMessage(const std::string& bridgeMessageJson) = 0;
    virtual void SignInTimedOut() {}
    virtual void ShowSignInLink(const std::string& url) { (void)url; }
};

}  // namespace platform
