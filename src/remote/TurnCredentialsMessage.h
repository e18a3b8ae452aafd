#pragma once
// The signalling service's short-lived credentials for its TURN relay, sent to a client after each
// of its registrations and again before they run out. Peer connections made while they are good
// use these relay addresses instead of the turn_host setting; no Uris means the service has no
// relay for this client (none configured, or the client belongs to no user yet), and the settings
// stay in force. Only the service sends it: the relay passes none on from a client.

#include <cstdint>
#include <string>
#include <vector>

#include "remote/SocketMessage.h"

namespace remote {

class TurnCredentialsMessage final : public SocketMessage {
public:
    TurnCredentialsMessage() : SocketMessage(SocketObjectKind::TurnCredentialsMessage, "TurnCredentialsMessage") {}
    // "turn:host:port", "turn:host:port?transport=tcp", "turns:host:port".
    std::vector<std::string> Uris;
    // "<expiry unix time>:<client id>".
    Text Username;
    Text Credential;
    // Seconds from sending until the credentials run out.
    int32_t Ttl = 0;
};

}  // namespace remote
