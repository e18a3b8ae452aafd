#pragma once
// The scheduler's record of one started task. Internal to the engine; users hold TaskHandles.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"

namespace engine {

class Node;
class TaskScheduler;

// One started task: its coroutine chain, what it waits for and who owns it.
class TaskState {
public:
    TaskScheduler* scheduler = nullptr;
    Task::Handle root;
    std::coroutine_handle<> leaf;      // the innermost coroutine, resumed when the wait is over
    Weak<Node> owner;
    Wait::Kind waitKind = Wait::Kind::NextFrame;
    double deadline = 0;               // app or real seconds for the timed waits
    std::uint64_t frame = 0;           // frame in which the wait began
    bool waitAfterEndOfFrame = false;  // the wait began in the end-of-frame step
    std::function<bool()> predicate;
    bool running = false;              // inside resume() right now
    bool stopRequested = false;        // stop asked for while running
    bool finished = false;             // completed, failed or stopped
    std::exception_ptr error;          // escaped the root coroutine

    ~TaskState();
    // Destroys the coroutine (now, or when it next suspends if it is running).
    void Stop();
};

}  // namespace engine
