#pragma once
// What handler code gets of the listener thread it runs on: repeating timers and posted calls,
// both run on that thread, so state that lives there needs no lock. Free of the network library.

#include <chrono>
#include <functional>

namespace server {

class ListenerLoop {
public:
    virtual ~ListenerLoop() = default;
    // Calls `tick` every `period` on the loop's thread until the listener stops. Call on that thread.
    virtual void Every(std::chrono::milliseconds period, std::function<void()> tick) = 0;
    // Runs `call` on the loop's thread soon. Any thread.
    virtual void Post(std::function<void()> call) = 0;
};

}  // namespace server
