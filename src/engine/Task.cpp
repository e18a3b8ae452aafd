#include "engine/Task.h"

#include "engine/FrameTime.h"
#include "engine/TaskScheduler.h"

namespace engine {

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& promise = h.promise();
    if (promise.continuation) {
        // Back to the awaiting task, which becomes the innermost one again.
        if (promise.state) promise.state->leaf = promise.continuation;
        return promise.continuation;
    }
    return std::noop_coroutine();
}

void Task::promise_type::unhandled_exception() { error = std::current_exception(); }

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (_handle) _handle.destroy();
        _handle = std::exchange(other._handle, {});
    }
    return *this;
}

Task::~Task() {
    if (_handle) _handle.destroy();
}

std::coroutine_handle<> Task::Awaiter::await_suspend(Handle parent) noexcept {
    promise_type& childPromise = child.promise();
    childPromise.continuation = parent;
    childPromise.state = parent.promise().state;
    if (childPromise.state) childPromise.state->leaf = child;
    return child;
}

void Task::Awaiter::await_resume() {
    if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
        Stop();
        _state = std::move(other._state);
        other._state.reset();
    }
    return *this;
}

void TaskHandle::Stop() {
    if (auto state = _state.lock()) state->Stop();
    _state.reset();
}

bool TaskHandle::IsRunning() const {
    auto state = _state.lock();
    return state && !state->finished;
}

bool Wait::await_ready() {
    if (_kind == Kind::Until) return _predicate && _predicate();
    return false;
}

void Wait::await_suspend(Task::Handle handle) {
    TaskState* state = handle.promise().state;
    if (!state || !state->scheduler) return;
    const FrameTime& time = state->scheduler->Time();
    state->leaf = handle;
    state->waitKind = _kind;
    state->frame = time.FrameCount();
    state->waitAfterEndOfFrame = state->scheduler->CurrentStep() == TaskScheduler::Step::EndOfFrame;
    switch (_kind) {
        case Kind::Seconds: state->deadline = time.Time() + _amount; break;
        case Kind::RealSeconds: state->deadline = time.RealTime() + _amount; break;
        default: state->deadline = 0; break;
    }
    state->predicate = std::move(_predicate);
}

}  // namespace engine
