#pragma once
// Opens an address in the user's default browser: through GIO's default handler for the address,
// else `xdg-open` (started directly, without a shell). The address is not logged: it may carry a
// sign-in state.
//
// Implements: the phone's "open in browser". Not: choosing a browser, waiting for it.

#include <string>

namespace platform {

class SystemBrowser {
public:
    static bool Open(const std::string& url);
};

}  // namespace platform
