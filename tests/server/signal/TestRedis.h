#pragma once
// The Redis server the several-instance relay tests of one test program share: ctest starts it on a
// Unix socket before them (tests/server/redis-server-fixture), in the folder beside the PostgreSQL
// run's cluster. Each test gets a key prefix of its own, so tests running at once never
// see each other's groups.

#include <string>

namespace server::test {

class TestRedis {
public:
    // Why the Redis runs cannot run here, or "" when they can.
    static std::string Unavailable();
    // The server's address for --redis.
    static std::string Url();
    // A prefix no other test uses.
    static std::string NewPrefix();
};

}  // namespace server::test
