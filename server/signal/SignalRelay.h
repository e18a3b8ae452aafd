#pragma once
// The signalling relay of the pairing listener: the WebSocket at "/" where app clients and camera
// clients register, and through which their messages reach each other; the HTTP list of a user's
// clients ("/user/{id}/clients"); and "/ConnectionCode", where a client posts its pairing code.
// The pairing page (a plain GET of "/") is not the relay's: it is added after it and takes the
// path's plain requests; WebSocket upgrades of "/" stay with the relay either way.
// Everything runs on the pairing listener's thread and its GLib context; nothing is locked.
//
// Who a connection speaks for is proven, not claimed: an upgrade request with a valid
// "Authorization: Bearer <token>" binds the connection to the token's user, and a registration
// claiming another UserId closes it (1008). A connection through a pairing link ("/?clientId=X",
// the pairing page: browsers send no such header) belongs to X's user whatever it claims. A
// connection with neither cannot register (closed, 1008). The client list and ConnectionCode
// want a bearer token of the user they are about (401 without, 403 for another user).
//
// A new connection gets SocketConnectSuccess. A ClientInfo without a receiver registers the
// connection under its SenderClientId and user and is announced to the user's other clients;
// a closing registered connection is announced as ClientCloseMessage. A message with a
// ReceiverClientId is relayed as it came (the same text) to that client's connection when:
//   - its SenderClientId is the id the connection registered (otherwise it is dropped), or it is
//     addressed back to the sending connection itself (how a device retries a candidate);
//   - both clients belong to the same user, or one of them came through a pairing link
//     ("/?clientId=X") and the other is X. A paired client talks only to its X.
// Browser pages of another site (an Origin other than "https://" + Host) are refused.
// Limits: messages over MaxMessageBytes close the connection (1009), more than
// MaxMessagesPerSecond close it (1008), IdleSeconds without any traffic (pings keep a live peer
// busy) close it (1001). A registration for an id that another live connection holds is taken
// over only by the same user; otherwise the new connection is closed (1008).

#include <functional>
#include <memory>
#include <string>

#include "server/ServiceOptions.h"

typedef struct _SoupServer SoupServer;

namespace server {

struct SignalOptions {
    int MaxMessageBytes = 1024 * 1024;
    int MaxMessagesPerSecond = 200;
    int IdleSeconds = 60;
    int KeepaliveSeconds = 20;
    // How often idle connections are looked for.
    int IdleCheckMilliseconds = 1000;
};

class SignalRelay {
public:
    // Adds the relay's handlers to `server` (on its thread); the relay lives as long as the server.
    static void Configure(SoupServer* server, const PairingContext& context, SignalOptions options = {});
    // A ServiceOptions::ConfigurePairingServer with these options.
    static std::function<void(SoupServer*, const PairingContext&)> Configurer(SignalOptions options = {});

    struct State;
};

}  // namespace server
