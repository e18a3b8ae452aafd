#pragma once
// The pairing page on the pairing listener. A phone that opens the pairing link
// ("https://<host>:<port>/?clientId=<practice screen's client id>&pairing=<secret of the code>")
// gets a page that makes it a camera client of the signalling relay on the same listener. A plain
// GET or HEAD of "/" is the page (an upgrade request to "/" goes to the relay's WebSocket service),
// "/pairing.js" and "/pairing.css" are its script and style. Every answer carries a
// Content-Security-Policy that allows only the page's own script and style and connections back to
// its own host.

#include <functional>
#include <string>
#include <string_view>

#include "server/PairingServer.h"
#include "server/ServiceOptions.h"

namespace server {

class PairingPage {
public:
    using Configurer = std::function<void(PairingServer&, const PairingContext&)>;
    // Adds the page's routes to `server`, on the listener's thread, before or after the relay.
    static void Configure(PairingServer& server, const PairingContext& context);
    // A configurer that runs `first` (the relay's, or nothing when empty) and then adds the page.
    static Configurer After(Configurer first);
    // The page's policy for a request whose Host header is `host`. A host that is not a plain
    // host name or address with a port adds nothing beyond 'self'.
    static std::string ContentSecurityPolicy(std::string_view host);
};

}  // namespace server
