/*
 * Counts open connections under one mutex, as a total and as a map from address to count. TryAdd
 * checks both caps and takes the slot within a single lock, so two threads cannot both get the
 * last one. Each success must be matched by one Remove with the same address, which ConnectionSlot
 * does when it is destroyed.
 */
#include "server/ConnectionCounter.h"

#include "engine/Assert.h"

namespace server {

ConnectionCounter::ConnectionCounter(std::string name, int maxConnections, int maxPerAddress)
    : _name(std::move(name)), _maxConnections(maxConnections), _maxPerAddress(maxPerAddress) {}

bool ConnectionCounter::TryAdd(const std::string& address) {
    std::lock_guard lock(_mutex);
    auto it = _perAddress.find(address);
    // Looked up with find, so a refused address leaves no entry behind. With a per-address cap of
    // 2, the third connection finds 2 and is refused.
    const int fromAddress = it == _perAddress.end() ? 0 : it->second;
    const bool overAll = _open >= _maxConnections;
    if (overAll || fromAddress >= _maxPerAddress) {
        ++_refused;
        // One key per cap, not per address: a flood from many addresses is still one line a burst.
        if (overAll)
            _refusals.Warn("all", _name + ": " + std::to_string(_maxConnections) +
                                      " connections are open; closing new ones as they come");
        else
            _refusals.Warn("address", _name + ": " + std::to_string(_maxPerAddress) + " connections from " +
                                          address + " are open; closing further ones from one address");
        return false;
    }
    ++_open;
    if (it == _perAddress.end())
        _perAddress.emplace(address, 1);
    else
        ++it->second;
    return true;
}

void ConnectionCounter::Remove(const std::string& address) {
    std::lock_guard lock(_mutex);
    auto it = _perAddress.find(address);
    // An unmatched call would push the counts below the real number and let connections past the
    // caps.
    ENGINE_ASSERT(it != _perAddress.end() && _open > 0,
                  "ConnectionCounter::Remove: give back only a slot that TryAdd took");
    --_open;
    // Dropping the entry at zero keeps the map no larger than the number of open connections.
    if (--it->second == 0) _perAddress.erase(it);
}

int ConnectionCounter::Open() const {
    std::lock_guard lock(_mutex);
    return _open;
}

int ConnectionCounter::OpenFrom(const std::string& address) const {
    std::lock_guard lock(_mutex);
    auto it = _perAddress.find(address);
    return it == _perAddress.end() ? 0 : it->second;
}

int64_t ConnectionCounter::Refused() const {
    std::lock_guard lock(_mutex);
    return _refused;
}

}  // namespace server
