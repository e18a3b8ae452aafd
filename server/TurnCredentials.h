#pragma once
// Short-lived credentials for a TURN relay that shares a secret with this service, in the TURN
// REST API form that coturn checks with use-auth-secret: the user name is
// "<expiry unix time>:<id>", the password base64(HMAC-SHA1(secret, user name)). The relay needs no
// list of users and refuses a user name whose time has passed; the secret itself never leaves the
// service.
//
//   if (auto checked = server::TurnCredentials::Check(options.Turn); !checked) return checked;
//   server::TurnGrant grant = server::TurnCredentials::Make(options.Turn, clientId, nowSeconds);

#include <cstdint>
#include <string>
#include <string_view>

#include "server/ServiceOptions.h"
#include "service/Result.h"

namespace server {

class TurnCredentials {
public:
    static constexpr int MinLifetimeSeconds = 60;
    static constexpr int MaxLifetimeSeconds = 7 * 24 * 3600;
    static constexpr size_t MinSecretLength = 16;

    // Why the options cannot be used (the message names the part, never the secret's text), or
    // nothing. No addresses and no secret is fine: no relay.
    static service::Result<void> Check(const TurnOptions& options);
    // A relay address as Check takes it: "turn:" or "turns:", a host, an optional port and at most
    // "?transport=udp" or "?transport=tcp"; no user part, no spaces.
    static bool IsRelayUrl(std::string_view url);
    // Credentials for `id` that run out `options.LifetimeSeconds` after `nowSeconds`. Each byte of
    // `id` other than an ASCII letter, digit, '-', '_' or '.' becomes '_', so any client id gives
    // a user name the relay and every ICE agent take.
    static TurnGrant Make(const TurnOptions& options, std::string_view id, int64_t nowSeconds);
    // base64(HMAC-SHA1(secret, userName)).
    static std::string Password(std::string_view secret, std::string_view userName);
};

}  // namespace server
