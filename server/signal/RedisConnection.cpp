/*
 * Sends commands to Redis one at a time over a blocking hiredis context and turns each reply into
 * a RedisReply that owns its data. A command first makes sure there is a context, opening one with
 * timeouts, AUTH and SELECT if needed, then runs and converts. When hiredis gives no reply the
 * context is freed and forgotten, so the next command opens a new one; an error reply from the
 * server leaves it in use. Nothing here locks, so calls on one object must not overlap.
 */
#include "server/signal/RedisConnection.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <utility>

namespace server {

namespace {

// Copies the whole tree, recursing into arrays, so the result outlives the hiredis reply. Nil and
// unlisted types keep the default Kind, Nil.
RedisReply Convert(const redisReply& reply) {
    RedisReply out;
    switch (reply.type) {
        case REDIS_REPLY_STRING:
            out.Kind = RedisReply::Type::Text;
            out.Text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_STATUS:
        case REDIS_REPLY_ERROR:
            out.Kind = RedisReply::Type::Status;
            out.Text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_INTEGER:
            out.Kind = RedisReply::Type::Integer;
            out.Integer = reply.integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.Kind = RedisReply::Type::Array;
            for (size_t i = 0; i < reply.elements; ++i) out.Elements.push_back(Convert(*reply.element[i]));
            break;
        default:
            break;
    }
    return out;
}

// Runs a command on `context` and converts its reply; the caller drops a context that failed.
Outcome<RedisReply> Run(redisContext* context, const std::vector<std::string>& arguments, bool* broken) {
    // Both lists borrow from `arguments`; the explicit lengths let a value hold spaces, newlines
    // or zero bytes.
    std::vector<const char*> values;
    std::vector<size_t> lengths;
    for (const auto& argument : arguments) {
        values.push_back(argument.data());
        lengths.push_back(argument.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(context, static_cast<int>(arguments.size()), values.data(), lengths.data()));
    if (!reply) {
        *broken = true;
        return Unavailable(std::string("redis: ") + (context->err ? context->errstr : "no reply"));
    }
    // Noted before converting, because Convert gives errors and plain statuses the same Kind.
    const bool error = reply->type == REDIS_REPLY_ERROR;
    RedisReply converted = Convert(*reply);
    freeReplyObject(reply);
    // The command's name only: its arguments may hold secrets' hashes or a password.
    if (error) return Unavailable("redis: " + arguments.front() + ": " + converted.Text);
    return converted;
}

}  // namespace

RedisConnection::RedisConnection(RedisAddress address, int timeoutMilliseconds)
    : _address(std::move(address)), _timeoutMilliseconds(timeoutMilliseconds) {}

RedisConnection::~RedisConnection() {
    if (_context) redisFree(_context);
}

Outcome<redisContext*> RedisConnection::Open(const RedisAddress& address, int timeoutMilliseconds) {
    // 2500 ms becomes 2 s and 500000 microseconds.
    const timeval timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000};
    redisContext* context = address.SocketPath.empty()
                                ? redisConnectWithTimeout(address.Host.c_str(), address.Port, timeout)
                                : redisConnectUnixWithTimeout(address.SocketPath.c_str(), timeout);
    if (!context) return Unavailable("redis: out of memory");
    // A failed connect still returns a context to free; errstr lives inside it, so the message is
    // copied first.
    if (context->err) {
        std::string why = "redis at " + address.Describe() + ": " + context->errstr;
        redisFree(context);
        return Unavailable(why);
    }
    // The timeout given above covers connecting; this one covers the reads and writes of later
    // commands.
    redisSetTimeout(context, timeout);
    bool broken = false;
    // AUTH goes first, since a server that wants a password refuses SELECT until then.
    if (!address.Password.empty()) {
        auto auth = Run(context, {"AUTH", address.Password}, &broken);
        if (!auth.Ok()) {
            redisFree(context);
            return Unavailable("redis at " + address.Describe() + ": AUTH was refused");
        }
    }
    // A new connection starts in database 0, so that one needs no SELECT.
    if (address.Database != 0) {
        auto select = Run(context, {"SELECT", std::to_string(address.Database)}, &broken);
        if (!select.Ok()) {
            redisFree(context);
            return select.Failure();
        }
    }
    return context;
}

Outcome<Done> RedisConnection::Connect() {
    if (_context) return Done{};
    auto opened = Open(_address, _timeoutMilliseconds);
    if (!opened.Ok()) return opened.Failure();
    _context = opened.Value();
    return Done{};
}

// A command that meets a broken connection is not sent again: its caller gets the failure and
// cannot tell whether Redis carried it out.
Outcome<RedisReply> RedisConnection::Command(const std::vector<std::string>& arguments) {
    if (auto connected = Connect(); !connected.Ok()) return connected.Failure();
    bool broken = false;
    auto reply = Run(_context, arguments, &broken);
    if (broken) {
        redisFree(_context);
        _context = nullptr;
    }
    return reply;
}

}  // namespace server
