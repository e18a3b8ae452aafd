#pragma once
// What the pairing listener's own handlers are added to (ServiceOptions::ConfigurePairingServer):
// its router for plain requests, the one WebSocket service of "/", the listener thread's loop for
// timers, and a place to keep objects that must live as long as the listener.

#include <memory>
#include <vector>

#include "server/ListenerLoop.h"
#include "server/Router.h"
#include "server/WebSocket.h"

namespace server {

struct PairingServer {
    // Serves exactly "/ca", "/ca.pem" and "/ca.crt" already; every other route is free.
    Router& Routes;
    ListenerLoop& Loop;
    // Takes the WebSocket upgrades of "/"; null: none are taken.
    std::shared_ptr<WebSocketService> WebSockets;
    // Destroyed with the listener's handler, on its thread.
    std::vector<std::shared_ptr<void>> Kept;
};

}  // namespace server
