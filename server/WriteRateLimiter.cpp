#include "server/WriteRateLimiter.h"

namespace server {

WriteRateLimiter::WriteRateLimiter(WriteRateOptions options) : _options(options) {}

int64_t WriteRateLimiter::Admit(std::string_view userId, int64_t nowMs) {
    std::lock_guard lock(_mutex);
    const int64_t windowStart = nowMs - _options.WindowMs;
    // Too many users remembered: forget those whose writes all left the window, so that the map
    // stays as small as the number of recent writers.
    if (_writes.size() >= _options.MaxUsers) {
        for (auto it = _writes.begin(); it != _writes.end();) {
            if (it->second.empty() || it->second.back() <= windowStart) it = _writes.erase(it);
            else ++it;
        }
    }
    auto& times = _writes[std::string(userId)];
    while (!times.empty() && times.front() <= windowStart) times.pop_front();
    if (static_cast<int>(times.size()) >= _options.PerWindow) return times.front() + _options.WindowMs - nowMs;
    times.push_back(nowMs);
    return 0;
}

ApiResponse WriteRateLimiter::Refusal(int64_t waitMs) {
    const int64_t seconds = waitMs <= 0 ? 1 : (waitMs + 999) / 1000;
    ApiResponse refused = ApiResponse::Error(
        429, "too many comments and messages from this account; try again in " + std::to_string(seconds) + " s");
    refused.Headers.emplace_back("Retry-After", std::to_string(seconds));
    return refused;
}

}  // namespace server
