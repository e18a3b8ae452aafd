#pragma once
// One WebSocket connection of the signalling relay: what its upgrade request proved (a valid
// access token's user, a pairing link), what it registered as, the pairing link it offers, and the
// counters of its limits. The relay's state owns it from the upgrade until libsoup reports the
// close; it is touched on the pairing listener's thread only.

#include <glib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "remote/ClientInfo.h"
#include "server/signal/SignalGroups.h"
#include "server/signal/SignalRelay.h"

typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace server {

struct SignalConnection {
    SignalRelay::State* Relay = nullptr;
    // One reference of its own, let go when the connection closes.
    SoupWebsocketConnection* Socket = nullptr;
    // The peer's address, for the cap on unregistered connections.
    std::string Address;
    gint64 Opened = 0;

    // --- From the upgrade request ---
    // The user of its valid access token, or empty.
    std::string TokenUser;
    // It brought a token that is not (any longer) valid.
    bool TokenRefused = false;
    // The client id of its pairing link ("/?clientId=X&pairing=S"), or empty.
    std::string PairedWith;
    // SHA-256 hex of the link's secret S, or empty; the secret itself is not kept.
    std::string LinkSecretHash;

    // --- Its registration; Id stays empty until then ---
    std::string Id;
    // Not owned; null until registered and after another connection took its id over.
    SignalGroups::Group* Group = nullptr;
    // The registration as others see it: the relay's user id and no client secret.
    std::unique_ptr<remote::ClientInfo> Info;
    uint64_t Registered = 0;
    // SHA-256 hex of the secret of the pairing link its panel shows now, or empty.
    std::string PairingSecretHash;

    // --- Limits ---
    gint64 LastTraffic = 0;
    gint64 WindowStart = 0;
    int WindowCount = 0;
    bool Closing = false;
};

}  // namespace server
