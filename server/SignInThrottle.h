#pragma once
// Slows down pass-phrase guessing: after a few failed sign-ins under one key (an account's name
// key), every further attempt under it waits for a back-off that doubles with each failure up to
// a cap, and a successful sign-in clears it. Shared by the API workers; in memory and bounded.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/ServiceOptions.h"

namespace server {

class SignInThrottle {
public:
    explicit SignInThrottle(SignInBackOffOptions options);

    // Milliseconds `key` still has to wait, or 0 when it may try now. An attempt that may go ahead
    // past the free failures holds the key back as if it failed, until Failed or Succeeded tells
    // how it went, so that parallel attempts over several connections gain nothing.
    int64_t Admit(const std::string& key, int64_t nowMs);
    // A wrong pass phrase for `key`.
    void Failed(const std::string& key, int64_t nowMs);
    // The right pass phrase: `key` starts afresh.
    void Succeeded(const std::string& key);

    // The wait after `failures` failed attempts in a row.
    int64_t WaitAfter(int failures) const;
    size_t Size() const;

private:
    struct Entry {
        int Failures = 0;
        int64_t FreeAtMs = 0;
        int64_t LastSeenMs = 0;
    };
    // Drops the entry seen longest ago, so that the table never grows past its limit.
    void MakeRoom();

    SignInBackOffOptions _options;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Entry> _entries;
};

}  // namespace server
