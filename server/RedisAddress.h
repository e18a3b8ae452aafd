#pragma once
// Where a Redis server is: the address the relay's --redis setting names, taken apart once so that
// the connections made from it (commands and subscriptions) reach the same server the same way.
// Accepted: "redis://[:password@]host[:port][/db]" and "unix:/path/to/socket" (or "unix:///path").

#include <string>

#include "server/Outcome.h"

namespace server {

struct RedisAddress {
    std::string Host;
    int Port = 6379;
    // Set for a Unix socket; Host and Port are then unused.
    std::string SocketPath;
    // Sent with AUTH when not empty; never logged.
    std::string Password;
    int Database = 0;

    static Outcome<RedisAddress> Parse(const std::string& url);
    // The address for log lines: host and port or socket, never the password.
    std::string Describe() const;
};

}  // namespace server
