#pragma once
// People who sign in, their access tokens and the one-time sign-in codes. The sign-in page stands
// in for the outside sign-in provider: a name with a pass phrase identifies an account (the first
// sign-in with a name makes it and sets the pass phrase), and a successful sign-in yields a code
// that is good once, for a few minutes, to fetch the User record with a new access token. Codes
// and tokens are stored only as SHA-256 hashes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/Catalogue.h"
#include "server/Database.h"
#include "server/Outcome.h"
#include "service/User.h"

namespace server {

class Accounts {
public:
    Accounts(Database& db, int codeSeconds) : _db(db), _codeMs(int64_t{codeSeconds} * 1000) {}

    // Checks (or, for a new name, sets) the pass phrase and answers a new sign-in code. `avatar` is
    // a stored media path or empty to keep the account's picture.
    Outcome<std::string> IssueCode(std::string_view name, std::string_view passphrase, std::string_view avatar,
                                   int64_t nowMs);
    // Uses the code up (also when it turns out to be expired) and answers the full User record with
    // a new access token. The first sign-in of an account sets IsNewUser and posts the welcome
    // messages.
    Outcome<service::User> Redeem(std::string_view code, int64_t nowMs, Catalogue& catalogue);
    // The user an access token belongs to.
    std::optional<std::string> UserForToken(std::string_view token);
    // Removes the person and everything of theirs (videos, comments, relations, messages, tokens).
    Outcome<Done> Delete(std::string_view userId);

    // Name rules of the sign-in page: 1 to 24 characters after trimming, no control characters.
    static std::optional<std::string> CleanName(std::string_view name);
    // The key a clean name is found by: ASCII letters folded, so "Ann" and "ann" are one account.
    static std::string NameKey(std::string_view name);

private:
    Database& _db;
    int64_t _codeMs;
};

}  // namespace server
