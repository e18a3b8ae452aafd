#pragma once
// The open connections of one listener, in all and per peer address, counted across its threads,
// so that the caps of HttpLimits hold for the whole listener. A connection takes a slot as it is
// accepted and gives it back when its socket is gone (WebSocket connections keep theirs).

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "engine/RateLimitedWarning.h"

namespace server {

class ConnectionCounter {
public:
    ConnectionCounter(std::string name, int maxConnections, int maxPerAddress);
    ConnectionCounter(const ConnectionCounter&) = delete;
    ConnectionCounter& operator=(const ConnectionCounter&) = delete;

    // Takes a slot for a connection from `address`, or refuses when a cap is reached (the refusal
    // is logged once per burst, not once per connection). Any thread.
    bool TryAdd(const std::string& address);
    // Gives back a slot TryAdd took. Any thread.
    void Remove(const std::string& address);

    int Open() const;
    int OpenFrom(const std::string& address) const;
    // Connections closed at accept because of a cap, since the start.
    int64_t Refused() const;

private:
    const std::string _name;
    const int _maxConnections;
    const int _maxPerAddress;
    mutable std::mutex _mutex;
    int _open = 0;
    std::map<std::string, int, std::less<>> _perAddress;
    int64_t _refused = 0;
    engine::RateLimitedWarning _refusals;
};

// A slot of a ConnectionCounter, given back when this is destroyed. Moves with the connection
// from its HTTP session to its WebSocket session.
class ConnectionSlot {
public:
    ConnectionSlot() = default;
    ConnectionSlot(ConnectionCounter* counter, std::string address)
        : _counter(counter), _address(std::move(address)) {}
    ConnectionSlot(ConnectionSlot&& other) noexcept
        : _counter(std::exchange(other._counter, nullptr)), _address(std::move(other._address)) {}
    ConnectionSlot& operator=(ConnectionSlot&& other) noexcept {
        if (this != &other) {
            Release();
            _counter = std::exchange(other._counter, nullptr);
            _address = std::move(other._address);
        }
        return *this;
    }
    ~ConnectionSlot() { Release(); }

    const std::string& Address() const { return _address; }

private:
    void Release() {
        if (_counter) _counter->Remove(_address);
        _counter = nullptr;
    }

    ConnectionCounter* _counter = nullptr;
    std::string _address;
};

}  // namespace server
