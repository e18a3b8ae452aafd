#pragma once
// Failed attempts counted per key (a name, an address), with a wait past a number of free failures
// that doubles with each further failure up to a cap. In memory and bounded: past MaxKeys the key
// seen longest ago is dropped. Not locked: its owner (SignInThrottle) serialises the calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

class BackOffTable {
public:
    struct Settings {
        int FreeFailures = 5;
        int64_t FirstWaitMs = 1000;
        int64_t LongestWaitMs = 15 * 60 * 1000;
        size_t MaxKeys = 10000;
        // A key with no failure for this long starts afresh; 0: only Clear does that.
        int64_t ForgetMs = 0;
    };

    explicit BackOffTable(Settings settings);

    // Milliseconds `key` still has to wait, or 0 when it may try now.
    int64_t Wait(const std::string& key, int64_t nowMs);
    // An attempt under `key` goes ahead: past the free failures the key is held back as if the
    // attempt failed, until Failed or Release tells how it went, so that parallel attempts gain
    // nothing.
    void Hold(const std::string& key, int64_t nowMs);
    // The attempt failed.
    void Failed(const std::string& key, int64_t nowMs);
    // The attempt did not fail: the hold is lifted, the failures so far stay counted.
    void Release(const std::string& key);
    // `key` starts afresh.
    void Clear(const std::string& key);

    // What a key's entry holds, for keeping it where several service instances see it.
    struct Stored {
        int Failures = 0;
        int64_t FreeAtMs = 0;
        int64_t LastFailedMs = 0;
    };
    // The entry of `key`, or nullopt when it has none.
    std::optional<Stored> Export(const std::string& key) const;
    // Makes `key`'s entry `stored` (none: no entry).
    void Import(const std::string& key, const std::optional<Stored>& stored, int64_t nowMs);

    // The wait after `failures` failed attempts in a row.
    int64_t WaitAfter(int failures) const;
    size_t Size() const { return _entries.size(); }

private:
    struct Entry {
        int Failures = 0;
        int64_t FreeAtMs = 0;
        int64_t LastFailedMs = 0;
        int64_t LastSeenMs = 0;
    };
    // The key's entry, or null when it has none (or had one that is forgotten by now).
    Entry* Find(const std::string& key, int64_t nowMs);
    void MakeRoom();

    Settings _settings;
    std::unordered_map<std::string, Entry> _entries;
};

}  // namespace server
