/*
 * Keeps a sliding window of write times per user and answers each request with 0, the write then
 * being recorded, or with the milliseconds until the oldest counted write leaves the window. A
 * count in the shared database, if there is one, is tried first; when it gives no answer, the same
 * call falls through to the deques in memory. One mutex is held across both paths.
 */
#include "server/WriteRateLimiter.h"

#include "engine/Log.h"
#include "server/Database.h"

namespace server {

WriteRateLimiter::WriteRateLimiter(WriteRateOptions options, std::unique_ptr<Database> shared)
    : _options(options), _shared(std::move(shared)) {}

WriteRateLimiter::~WriteRateLimiter() = default;

int64_t WriteRateLimiter::Admit(std::string_view userId, int64_t nowMs) {
    std::lock_guard lock(_mutex);
    if (_shared) {
        if (auto wait = AdmitShared(userId, nowMs)) return *wait;
        // The database did not answer: this instance's own count still caps the burst.
        engine::Log::Warning("write cap: the shared count did not answer; counting on this instance");
    }
    return AdmitInMemory(userId, nowMs);
}

std::optional<int64_t> WriteRateLimiter::AdmitShared(std::string_view userId, int64_t nowMs) {
    const int64_t windowStart = nowMs - _options.WindowMs;
    // Writers take turns, so two instances never both see the last free place.
    Transaction transaction(*_shared);
    if (!transaction.Started()) return std::nullopt;
    // Clears old rows of all users, not just this one. A write exactly WindowMs old goes too, so
    // the oldest row left always gives a wait above 0.
    auto purge = _shared->Query("DELETE FROM write_events WHERE at_ms <= ?1");
    purge->Bind(1, windowStart);
    if (!purge->Run()) return std::nullopt;
    int64_t count = 0;
    int64_t oldest = 0;
    {
        auto query = _shared->Query("SELECT COUNT(*), MIN(at_ms) FROM write_events WHERE user_id = ?1");
        query->Bind(1, userId);
        if (!query->Step()) return std::nullopt;
        count = query->ColumnInt(0);
        oldest = query->ColumnInt(1);
    }
    // With 3 writes allowed per 60000 ms, the oldest at 10000 and now at 50000, the wait is 20000.
    // A refused write is not inserted, so retrying does not lengthen the wait.
    if (count >= _options.PerWindow) return oldest + _options.WindowMs - nowMs;
    auto insert = _shared->Query("INSERT INTO write_events (user_id, at_ms) VALUES (?1, ?2)");
    insert->Bind(1, userId).Bind(2, nowMs);
    if (!insert->Run() || !transaction.Commit().Ok()) return std::nullopt;
    return 0;
}

int64_t WriteRateLimiter::AdmitInMemory(std::string_view userId, int64_t nowMs) {
    const int64_t windowStart = nowMs - _options.WindowMs;
    // Too many users remembered: forget those whose writes all left the window, so that the map
    // stays as small as the number of recent writers.
    if (_writes.size() >= _options.MaxUsers) {
        for (auto it = _writes.begin(); it != _writes.end();) {
            // Times are appended in call order, so the last one out of the window means all are.
            if (it->second.empty() || it->second.back() <= windowStart) it = _writes.erase(it);
            else ++it;
        }
    }
    // Looked up after the sweep, which may erase this user's entry.
    auto& times = _writes[std::string(userId)];
    while (!times.empty() && times.front() <= windowStart) times.pop_front();
    if (static_cast<int>(times.size()) >= _options.PerWindow) return times.front() + _options.WindowMs - nowMs;
    times.push_back(nowMs);
    return 0;
}

ApiResponse WriteRateLimiter::Refusal(int64_t waitMs) {
    // Rounds up so that a client does not retry early: 1001 ms becomes 2 s, and the least is 1 s.
    const int64_t seconds = waitMs <= 0 ? 1 : (waitMs + 999) / 1000;
    ApiResponse refused = ApiResponse::Error(
        429, "too many comments and messages from this account; try again in " + std::to_string(seconds) + " s");
    refused.Headers.emplace_back("Retry-After", std::to_string(seconds));
    return refused;
}

}  // namespace server
