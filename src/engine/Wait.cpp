/*
 * Turns a co_await on a Wait into a record in the task's state: the handle to resume, the kind of
 * wait, and the frame and step it began in.
 */
#include "engine/Wait.h"

#include "engine/FrameTime.h"
#include "engine/TaskScheduler.h"
#include "engine/TaskState.h"

namespace engine {

bool Wait::await_ready() {
    if (_kind == Kind::Until) return _predicate && _predicate();
    return false;
}

void Wait::Suspend(std::coroutine_handle<> handle, TaskState* state) {
    if (!state || !state->scheduler) return;
    const FrameTime& time = state->scheduler->Time();
    state->leaf = handle;
    state->waitKind = _kind;
    state->frame = time.FrameCount();
    state->waitAfterEndOfFrame = state->scheduler->CurrentStep() == TaskScheduler::Step::EndOfFrame;
    switch (_kind) {
        // Deadlines are absolute: waiting 0.5 at clock time 10 stores 10.5, on the same clock that
        // the amount was meant for.
        case Kind::Seconds: state->deadline = time.Time() + _amount; break;
        case Kind::RealSeconds: state->deadline = time.RealTime() + _amount; break;
        default: state->deadline = 0; break;
    }
    // Assigned for the other kinds too, where it is empty and so clears the predicate of an
    // earlier wait.
    state->predicate = std::move(_predicate);
}

}  // namespace engine
