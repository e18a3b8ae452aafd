/*
 * Runs one hiredis connection on a worker thread while other threads change its channels by
 * queueing requests under _mutex and signalling an eventfd. Run sends the queue, hands out the
 * replies already parsed, then sleeps in poll until the socket or the eventfd has something.
 * _wanted holds what callers asked for, _confirmed what Redis acknowledged on the present
 * connection, and _pending the commands not yet sent. After a lost connection _confirmed is
 * emptied and the queue is rebuilt from _wanted.
 */
#include "server/signal/RedisSubscriber.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "engine/Log.h"
#include "server/signal/RedisConnection.h"

namespace server {

namespace {

constexpr int ReconnectMilliseconds = 500;

// Only adds the command to hiredis's output buffer; Flush writes it to the socket. Explicit
// lengths keep a channel with spaces or zero bytes one argument.
bool Append(redisContext* context, const char* command, const std::string& channel) {
    const char* values[] = {command, channel.data()};
    const size_t lengths[] = {std::char_traits<char>::length(command), channel.size()};
    return redisAppendCommandArgv(context, 2, values, lengths) == REDIS_OK;
}

}  // namespace

RedisSubscriber::RedisSubscriber(RedisAddress address, Handler handler)
    : _address(std::move(address)), _handler(std::move(handler)) {}

RedisSubscriber::~RedisSubscriber() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    Wake();
    if (_thread.joinable()) _thread.join();
    // Closed after the join, because Run polls and reads this descriptor until it ends.
    if (_wakeFd >= 0) close(_wakeFd);
}

Outcome<Done> RedisSubscriber::Start() {
    // Non-blocking, because Run also reads it after a poll that merely timed out, where a blocking
    // read of a zero counter would hang the thread.
    _wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_wakeFd < 0) return Unavailable("redis subscriber: no eventfd");
    auto opened = RedisConnection::Open(_address, 2000);
    // The subscription waits for messages for as long as it lives: no read timeout.
    if (opened.Ok()) redisSetTimeout(opened.Value(), timeval{0, 0});
    // Without Redis now, the thread keeps trying, so that the relay works once Redis is there.
    _thread = std::thread([this, context = opened.Ok() ? opened.Value() : nullptr] { Run(context); });
    if (!opened.Ok()) return opened.Failure();
    return Done{};
}

bool RedisSubscriber::Subscribe(const std::string& channel, std::chrono::milliseconds wait) {
    std::unique_lock lock(_mutex);
    // Only the first request for a channel queues a command; a repeated one just waits for the
    // confirmation. A wait on the handler's thread would block the very thread that reads that
    // confirmation.
    if (_wanted.insert(channel).second) _pending.emplace_back(true, channel);
    lock.unlock();
    Wake();
    lock.lock();
    return _changed.wait_for(lock, wait, [&] { return _confirmed.count(channel) > 0 || _stopping; }) &&
           _confirmed.count(channel) > 0;
}

void RedisSubscriber::Unsubscribe(const std::string& channel) {
    {
        std::lock_guard lock(_mutex);
        if (_wanted.erase(channel) == 0) return;
        _pending.emplace_back(false, channel);
    }
    Wake();
}

void RedisSubscriber::Wake() {
    if (_wakeFd < 0) return;
    const uint64_t one = 1;
    // The eventfd counter stays set until read, so a wake that comes before Run reaches poll still
    // ends that poll.
    [[maybe_unused]] const auto written = write(_wakeFd, &one, sizeof one);
}

bool RedisSubscriber::Flush(redisContext* context) {
    std::deque<std::pair<bool, std::string>> pending;
    {
        std::lock_guard lock(_mutex);
        // Taking the whole queue at once keeps the socket write outside the lock. Commands lost to
        // a failed write come back through _wanted on reconnect.
        pending.swap(_pending);
    }
    for (const auto& [subscribe, channel] : pending)
        if (!Append(context, subscribe ? "SUBSCRIBE" : "UNSUBSCRIBE", channel)) return false;
    int done = 0;
    // One call may write only part of the buffer; done turns 1 once it is empty.
    while (!done)
        if (redisBufferWrite(context, &done) == REDIS_ERR) return false;
    return true;
}

void RedisSubscriber::HandleReply(void* raw) {
    auto* reply = static_cast<redisReply*>(raw);
    // The third element is the payload of a message but an integer count in a confirmation, so its
    // type is checked only for messages.
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 3 || reply->element[0]->type != REDIS_REPLY_STRING ||
        reply->element[1]->type != REDIS_REPLY_STRING)
        return;
    const std::string kind(reply->element[0]->str, reply->element[0]->len);
    const std::string channel(reply->element[1]->str, reply->element[1]->len);
    if (kind == "message" && reply->element[2]->type == REDIS_REPLY_STRING) {
        // Called without _mutex held, so the handler can call Unsubscribe without deadlock.
        _handler(channel, std::string(reply->element[2]->str, reply->element[2]->len));
    } else if (kind == "subscribe" || kind == "unsubscribe") {
        std::lock_guard lock(_mutex);
        if (kind == "subscribe") _confirmed.insert(channel);
        else _confirmed.erase(channel);
        _changed.notify_all();
    }
}

void RedisSubscriber::Run(redisContext* context) {
    bool reported = false;
    while (true) {
        {
            std::lock_guard lock(_mutex);
            if (_stopping) break;
        }
        if (!context) {
            auto opened = RedisConnection::Open(_address, 2000);
            if (opened.Ok()) {
                context = opened.Value();
                redisSetTimeout(context, timeval{0, 0});
                engine::Log::Info("relay: the Redis subscription is back; subscribing to its channels again");
                reported = false;
                std::lock_guard lock(_mutex);
                // _wanted already reflects every queued request: with "subscribe a, unsubscribe b"
                // pending it holds a and not b, and a new connection has no b to leave.
                _pending.clear();
                for (const auto& channel : _wanted) _pending.emplace_back(true, channel);
            } else {
                if (!reported) engine::Log::Warning("relay: " + opened.Failure().Message + "; trying again");
                reported = true;
                pollfd wake{_wakeFd, POLLIN, 0};
                // Waiting on the eventfd instead of sleeping lets the destructor cut the pause
                // short.
                poll(&wake, 1, ReconnectMilliseconds);
                uint64_t count = 0;
                [[maybe_unused]] const auto got = read(_wakeFd, &count, sizeof count);
                continue;
            }
        }
        bool broken = !Flush(context);
        void* reply = nullptr;
        // Drains every whole reply first, since poll sees the socket and not what hiredis has
        // already buffered.
        while (!broken && redisGetReplyFromReader(context, &reply) == REDIS_OK && reply) {
            HandleReply(reply);
            freeReplyObject(reply);
            reply = nullptr;
        }
        if (!broken && context->err) broken = true;
        if (!broken) {
            pollfd fds[2] = {{context->fd, POLLIN, 0}, {_wakeFd, POLLIN, 0}};
            poll(fds, 2, -1);
            if (fds[1].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const auto got = read(_wakeFd, &count, sizeof count);
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
                if (redisBufferRead(context) == REDIS_ERR) broken = true;
        }
        if (broken) {
            engine::Log::Warning("relay: the Redis subscription was lost" +
                                 std::string(context->err ? std::string(": ") + context->errstr : std::string()));
            redisFree(context);
            context = nullptr;
            std::lock_guard lock(_mutex);
            // Otherwise Subscribe would report a channel as confirmed that the new connection has
            // not joined yet.
            _confirmed.clear();
        }
    }
    if (context) redisFree(context);
}

}  // namespace server
