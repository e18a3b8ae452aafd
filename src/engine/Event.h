#pragma once
// A list of listeners called in the order they were added: the engine's callbacks (button clicks,
// value changes, scene-loaded, display-size changes). Invoking works on a copy of the list, so a
// listener may add or remove listeners, or destroy the object that owns the event, while it runs.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using ListenerId = std::uint64_t;

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    // Adds a listener; the id removes it again.
    ListenerId AddListener(Listener listener) {
        const ListenerId id = ++_lastId;
        _listeners.push_back({id, std::move(listener)});
        return id;
    }
    // Removes one listener; false when the id is not (or no longer) registered.
    bool RemoveListener(ListenerId id) {
        for (auto it = _listeners.begin(); it != _listeners.end(); ++it) {
            if (it->id == id) {
                _listeners.erase(it);
                return true;
            }
        }
        return false;
    }
    void RemoveAllListeners() { _listeners.clear(); }
    std::size_t ListenerCount() const { return _listeners.size(); }

    void Invoke(Args... args) const {
        if (_listeners.empty()) return;
        const auto snapshot = _listeners;
        for (const auto& entry : snapshot) entry.listener(args...);
    }

private:
    struct Entry {
        ListenerId id;
        Listener listener;
    };
    std::vector<Entry> _listeners;
    ListenerId _lastId = 0;
};

}  // namespace engine
