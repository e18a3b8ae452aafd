/*
 * Keeps a failure count per key and turns it into a time until which the key must wait. An attempt
 * asks Wait, calls Hold when it goes ahead, and ends with Failed, Release or Clear; Hold sets a
 * provisional end time, which Failed replaces and Release works out again from the counted
 * failures. Times come from the caller and must share one clock.
 */
#include "server/BackOffTable.h"

#include <algorithm>

namespace server {

// Raises settings that are too small, so that the shift in WaitAfter starts from at least 1 ms and
// the cap is not below the first wait.
BackOffTable::BackOffTable(Settings settings) : _settings(settings) {
    _settings.FreeFailures = std::max(0, _settings.FreeFailures);
    _settings.FirstWaitMs = std::max<int64_t>(1, _settings.FirstWaitMs);
    _settings.LongestWaitMs = std::max(_settings.FirstWaitMs, _settings.LongestWaitMs);
    _settings.MaxKeys = std::max<size_t>(1, _settings.MaxKeys);
    _settings.ForgetMs = std::max<int64_t>(0, _settings.ForgetMs);
}

// With the default settings failure 5 costs nothing, failure 6 waits 1,000 ms and failure 7 waits
// 2,000; failure 16 would give 1,024,000 and is cut to 900,000.
int64_t BackOffTable::WaitAfter(int failures) const {
    const int beyond = failures - _settings.FreeFailures;
    if (beyond <= 0) return 0;
    // Doubling past about forty steps would overflow; the cap is reached long before.
    if (beyond > 40) return _settings.LongestWaitMs;
    return std::min(_settings.LongestWaitMs, _settings.FirstWaitMs << (beyond - 1));
}

BackOffTable::Entry* BackOffTable::Find(const std::string& key, int64_t nowMs) {
    auto it = _entries.find(key);
    if (it == _entries.end()) return nullptr;
    Entry& entry = it->second;
    // Stale entries are dropped only when looked up, and not while their wait still runs.
    if (_settings.ForgetMs > 0 && nowMs - entry.LastFailedMs >= _settings.ForgetMs && entry.FreeAtMs <= nowMs) {
        _entries.erase(it);
        return nullptr;
    }
    return &entry;
}

int64_t BackOffTable::Wait(const std::string& key, int64_t nowMs) {
    Entry* entry = Find(key, nowMs);
    if (!entry) return 0;
    entry->LastSeenMs = nowMs;
    return entry->FreeAtMs > nowMs ? entry->FreeAtMs - nowMs : 0;
}

void BackOffTable::Hold(const std::string& key, int64_t nowMs) {
    Entry* entry = Find(key, nowMs);
    if (!entry || entry->Failures < _settings.FreeFailures) return;
    // Uses the wait of one more failure without counting it; max keeps a longer wait that is
    // already set.
    entry->FreeAtMs = std::max(entry->FreeAtMs, nowMs + WaitAfter(entry->Failures + 1));
}

void BackOffTable::Failed(const std::string& key, int64_t nowMs) {
    Entry* entry = Find(key, nowMs);
    if (!entry) {
        if (_entries.size() >= _settings.MaxKeys) MakeRoom();
        entry = &_entries.emplace(key, Entry{}).first->second;
    }
    // The bound keeps the count from overflowing, and lies far past the point where the wait stops
    // growing.
    entry->Failures = std::min(entry->Failures + 1, _settings.FreeFailures + 1000);
    entry->LastFailedMs = nowMs;
    entry->LastSeenMs = nowMs;
    entry->FreeAtMs = nowMs + WaitAfter(entry->Failures);
}

void BackOffTable::Release(const std::string& key) {
    auto it = _entries.find(key);
    if (it == _entries.end()) return;
    // Back to the wait the failures alone set, which had passed when the attempt was let in.
    it->second.FreeAtMs = it->second.LastFailedMs + WaitAfter(it->second.Failures);
}

void BackOffTable::Clear(const std::string& key) { _entries.erase(key); }

std::optional<BackOffTable::Stored> BackOffTable::Export(const std::string& key) const {
    auto it = _entries.find(key);
    if (it == _entries.end()) return std::nullopt;
    return Stored{it->second.Failures, it->second.FreeAtMs, it->second.LastFailedMs};
}

void BackOffTable::Import(const std::string& key, const std::optional<Stored>& stored, int64_t nowMs) {
    if (!stored) {
        _entries.erase(key);
        return;
    }
    // Must come before operator[], which inserts the key; replacing an existing entry needs no
    // room.
    if (!_entries.contains(key) && _entries.size() >= _settings.MaxKeys) MakeRoom();
    Entry& entry = _entries[key];
    entry.Failures = stored->Failures;
    entry.FreeAtMs = stored->FreeAtMs;
    entry.LastFailedMs = stored->LastFailedMs;
    entry.LastSeenMs = nowMs;
}

// Scans the whole table, which happens only when a new key meets a full one.
void BackOffTable::MakeRoom() {
    auto oldest = std::min_element(_entries.begin(), _entries.end(), [](const auto& a, const auto& b) {
        return a.second.LastSeenMs < b.second.LastSeenMs;
    });
    if (oldest != _entries.end()) _entries.erase(oldest);
}

}  // namespace server
