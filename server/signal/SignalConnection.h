#pragma once
// One WebSocket connection of the signalling relay: what its upgrade request proved (a valid
// access token's user, a pairing link), what it registered as, the pairing link it offers, and the
// counters of its limits. The relay's state owns it from the upgrade until the transport reports
// the close; it is touched on the pairing listener's thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "remote/ClientInfo.h"
#include "server/WebSocket.h"
#include "server/signal/SignalGroups.h"

namespace server {

struct SignalConnection {
    using Clock = SignalGroups::Clock;

    // The relay's part of the connection, let go when the transport reports it closed.
    std::shared_ptr<WebSocket> Socket;
    // The peer's address, for the cap on unregistered connections.
    std::string Address;
    Clock::time_point Opened{};
    // Names this connection among all instances' (several instances only).
    std::string Holder;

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
    Clock::time_point LastTraffic{};
    Clock::time_point WindowStart{};
    int WindowCount = 0;
    bool Closing = false;
};

}  // namespace server
