#pragma once
// A blocking connection to a Redis server for commands, through hiredis. It implements what the
// relay needs of it: commands given as separate arguments (so that no value is ever parsed as part
// of the command), AUTH and SELECT from the address, and a new connection after a broken one. It
// does not implement pipelining, pub/sub (RedisSubscriber) or TLS (hiredis 0.14 has none; put
// Redis on a private network or loopback). One thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "server/Outcome.h"
#include "server/RedisAddress.h"

struct redisContext;

namespace server {

// A reply in plain C++: what the relay reads of hiredis's reply tree.
struct RedisReply {
    enum class Type { Nil, Status, Text, Integer, Array };
    Type Kind = Type::Nil;
    std::string Text;
    int64_t Integer = 0;
    std::vector<RedisReply> Elements;

    bool IsNil() const { return Kind == Type::Nil; }
};

class RedisConnection {
public:
    explicit RedisConnection(RedisAddress address, int timeoutMilliseconds = 2000);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Connects now, for a start that says at once when Redis cannot be reached.
    Outcome<Done> Connect();
    // Runs one command; a server error (a reply of type error) is a refusal too. A broken
    // connection is made anew on the next command.
    Outcome<RedisReply> Command(const std::vector<std::string>& arguments);

    // Opens a hiredis context to `address` with AUTH and SELECT done; for RedisSubscriber too.
    static Outcome<redisContext*> Open(const RedisAddress& address, int timeoutMilliseconds);

private:
    RedisAddress _address;
    int _timeoutMilliseconds;
    redisContext* _context = nullptr;
};

}  // namespace server
