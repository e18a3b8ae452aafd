#pragma once
// The awaiters of frame tasks: app-clock seconds, real seconds, next frame, end of frame and a
// predicate.

#include <concepts>
#include <coroutine>
#include <functional>
#include <utility>

#include "engine/Task.h"

namespace engine {

// What a task can wait for. Each is used as `co_await Wait::Seconds(0.5);`.
class Wait {
public:
    enum class Kind { Seconds, RealSeconds, NextFrame, EndOfFrame, Until };

    // App-clock seconds: follows the time scale, never ends while the scale is 0.
    static Wait Seconds(double seconds) { return Wait(Kind::Seconds, seconds); }
    // Real seconds, unaffected by the time scale.
    static Wait RealSeconds(double seconds) { return Wait(Kind::RealSeconds, seconds); }
    // Resumes in the task step of the next frame.
    static Wait NextFrame() { return Wait(Kind::NextFrame, 0); }
    // Resumes after this frame was rendered (the next frame's end when already past it).
    static Wait EndOfFrame() { return Wait(Kind::EndOfFrame, 0); }
    // Checked once per frame in the task step; does not wait at all when already true.
    static Wait Until(std::function<bool()> predicate) {
        Wait wait(Kind::Until, 0);
        wait._predicate = std::move(predicate);
        return wait;
    }

    Kind GetKind() const { return _kind; }
    double Amount() const { return _amount; }

    bool await_ready();
    // Any frame task may wait, whether it returns a value or not.
    template <std::derived_from<TaskPromiseBase> Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        Suspend(handle, handle.promise().state);
    }
    void await_resume() {}

private:
    void Suspend(std::coroutine_handle<> handle, TaskState* state);
    Wait(Kind kind, double amount) : _kind(kind), _amount(amount) {}
    Kind _kind;
    double _amount;
    std::function<bool()> _predicate;
};

}  // namespace engine
