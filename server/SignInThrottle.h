#pragma once
// Slows down pass-phrase guessing under two keys at once: the account's name key, and the address
// the attempts come from (so that guessing many names from one place costs time too). After a few
// failed sign-ins under a key, every further attempt under it waits for a back-off that doubles
// with each failure up to a cap. The address gets more free failures than a name, so that people
// who share one address (a household behind one router) are not held back by one person's typos.
// Shared by the API workers; in memory and bounded. Given a connection to a database that several
// service instances share, every attempt reads and writes its two keys' entries there (inside one
// writing transaction), so that spreading guesses over the instances gains nothing either.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/BackOffTable.h"
#include "server/Database.h"
#include "server/ServiceOptions.h"

namespace server {

class SignInThrottle {
public:
    explicit SignInThrottle(SignInBackOffOptions options, std::unique_ptr<Database> shared = nullptr);
    ~SignInThrottle();

    struct Hold {
        // 0: the attempt may go ahead. Otherwise how long it has to wait.
        int64_t WaitMs = 0;
        // The address holds the attempt back (else the name does, or nothing).
        bool ByAddress = false;
    };

    // Whether an attempt on `nameKey` (empty when the name is not a valid one) from `address`
    // (ApiRequest::RemoteAddress) may go ahead now. One that may is held under both keys as if it
    // failed, until Failed or Succeeded tells how it went, so that parallel attempts over several
    // connections gain nothing.
    Hold Admit(const std::string& nameKey, std::string_view address, int64_t nowMs);
    // A wrong pass phrase for `nameKey` from `address`.
    void Failed(const std::string& nameKey, std::string_view address, int64_t nowMs);
    // The right pass phrase.
    void Succeeded(const std::string& nameKey, std::string_view address);
    // The attempt ended before a pass phrase was checked (a name or a new pass phrase that breaks
    // the rules, a busy database): it was no guess, so the holds are lifted and nothing counts.
    void NotChecked(const std::string& nameKey, std::string_view address);

    // The key attempts from `address` are counted under: an IPv4 address as it is (also when it
    // comes IPv4-mapped), an IPv6 address by its /64 network, which one host can take addresses
    // from at will; text that is no address is its own key.
    static std::string AddressKey(std::string_view address);

private:
    // Brings the keys' shared entries into the tables and keeps a transaction open for Save; false
    // (the tables as they are) without a shared database or when it did not answer.
    bool Load(const std::string& nameKey, const std::string& addressKey, int64_t nowMs);
    // Writes the keys' entries back and commits.
    void Save(const std::string& nameKey, const std::string& addressKey, int64_t nowMs);

    mutable std::mutex _mutex;
    std::unique_ptr<Database> _shared;
    std::optional<Transaction> _round;
    BackOffTable _names;
    BackOffTable _addresses;
};

}  // namespace server
