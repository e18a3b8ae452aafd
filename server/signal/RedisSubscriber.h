#pragma once
// A Redis pub/sub subscription on a thread of its own, through hiredis: the channels can change
// while it runs (a subscription is confirmed by Redis before Subscribe returns), and every message
// of a subscribed channel goes to the handler on that thread. After a lost connection it connects
// again and subscribes to its channels anew; what was published in between is lost, as pub/sub
// keeps nothing. It implements SUBSCRIBE, UNSUBSCRIBE and the messages, not pattern subscriptions.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "server/Outcome.h"
#include "server/RedisAddress.h"

struct redisContext;

namespace server {

class RedisSubscriber {
public:
    // Called on the subscriber's thread for each message of a subscribed channel.
    using Handler = std::function<void(const std::string& channel, const std::string& payload)>;

    RedisSubscriber(RedisAddress address, Handler handler);
    // Stops the thread and waits for it.
    ~RedisSubscriber();
    RedisSubscriber(const RedisSubscriber&) = delete;
    RedisSubscriber& operator=(const RedisSubscriber&) = delete;

    // Connects and starts the thread; a refusal when Redis cannot be reached now.
    Outcome<Done> Start();
    // Subscribes to `channel` and waits up to `wait` for Redis to confirm it; false when it did
    // not in time (the subscription still comes once Redis is reachable). Any thread.
    bool Subscribe(const std::string& channel, std::chrono::milliseconds wait = std::chrono::milliseconds(2000));
    void Unsubscribe(const std::string& channel);

private:
    void Run(redisContext* context);
    void Wake();
    // Sends what is queued; false when the connection broke.
    bool Flush(redisContext* context);
    void HandleReply(void* reply);

    RedisAddress _address;
    Handler _handler;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::set<std::string> _wanted;
    std::set<std::string> _confirmed;
    // (subscribe rather than unsubscribe, channel), in the order asked.
    std::deque<std::pair<bool, std::string>> _pending;
    bool _stopping = false;
    int _wakeFd = -1;
    std::thread _thread;
};

}  // namespace server
