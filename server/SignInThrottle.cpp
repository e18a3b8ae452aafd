#include "server/SignInThrottle.h"

#include <algorithm>

namespace server {

SignInThrottle::SignInThrottle(SignInBackOffOptions options) : _options(options) {
    _options.FreeFailures = std::max(0, _options.FreeFailures);
    _options.FirstWaitMs = std::max<int64_t>(1, _options.FirstWaitMs);
    _options.LongestWaitMs = std::max(_options.FirstWaitMs, _options.LongestWaitMs);
    _options.MaxKeys = std::max<size_t>(1, _options.MaxKeys);
}

int64_t SignInThrottle::WaitAfter(int failures) const {
    const int beyond = failures - _options.FreeFailures;
    if (beyond <= 0) return 0;
    // Doubling past about forty steps would overflow; the cap is reached long before.
    if (beyond > 40) return _options.LongestWaitMs;
    return std::min(_options.LongestWaitMs, _options.FirstWaitMs << (beyond - 1));
}

int64_t SignInThrottle::Admit(const std::string& key, int64_t nowMs) {
    std::lock_guard lock(_mutex);
    auto it = _entries.find(key);
    if (it == _entries.end()) return 0;
    Entry& entry = it->second;
    entry.LastSeenMs = nowMs;
    if (entry.FreeAtMs > nowMs) return entry.FreeAtMs - nowMs;
    if (entry.Failures >= _options.FreeFailures) entry.FreeAtMs = nowMs + WaitAfter(entry.Failures + 1);
    return 0;
}

void SignInThrottle::Failed(const std::string& key, int64_t nowMs) {
    std::lock_guard lock(_mutex);
    auto it = _entries.find(key);
    if (it == _entries.end()) {
        if (_entries.size() >= _options.MaxKeys) MakeRoom();
        it = _entries.emplace(key, Entry{}).first;
    }
    Entry& entry = it->second;
    entry.Failures = std::min(entry.Failures + 1, _options.FreeFailures + 1000);
    entry.LastSeenMs = nowMs;
    entry.FreeAtMs = nowMs + WaitAfter(entry.Failures);
}

void SignInThrottle::Succeeded(const std::string& key) {
    std::lock_guard lock(_mutex);
    _entries.erase(key);
}

size_t SignInThrottle::Size() const {
    std::lock_guard lock(_mutex);
    return _entries.size();
}

void SignInThrottle::MakeRoom() {
    auto oldest = std::min_element(_entries.begin(), _entries.end(), [](const auto& a, const auto& b) {
        return a.second.LastSeenMs < b.second.LastSeenMs;
    });
    if (oldest != _entries.end()) _entries.erase(oldest);
}

}  // namespace server
