#pragma once
// The per-user cap on writes that others read (comments, messages, replies, feedback), shared by
// every API worker of one service: a burst from one account can neither fill the database and
// its write-ahead log nor flood other people's inboxes. At most PerWindow writes in any WindowMs;
// beyond that the write is refused with 429 and Retry-After. Given a connection to a database that
// several instances share, the writes are counted there, so the cap holds whichever instance a
// write reaches; alone, they are counted in memory.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/ApiResponse.h"
#include "server/ServiceOptions.h"

namespace server {

class Database;

class WriteRateLimiter {
public:
    explicit WriteRateLimiter(WriteRateOptions options, std::unique_ptr<Database> shared = nullptr);
    ~WriteRateLimiter();

    // 0 when `userId` may write now (the write is counted), else the milliseconds until it may.
    // Any thread.
    int64_t Admit(std::string_view userId, int64_t nowMs);

    // The 429 answer for a wait of `waitMs`, with Retry-After in whole seconds.
    static ApiResponse Refusal(int64_t waitMs);

private:
    int64_t AdmitInMemory(std::string_view userId, int64_t nowMs);
    // The shared count; nullopt when the database did not answer.
    std::optional<int64_t> AdmitShared(std::string_view userId, int64_t nowMs);

    const WriteRateOptions _options;
    std::unique_ptr<Database> _shared;
    std::mutex _mutex;
    // The times of each user's writes inside the window, oldest first.
    std::unordered_map<std::string, std::deque<int64_t>> _writes;
};

}  // namespace server
