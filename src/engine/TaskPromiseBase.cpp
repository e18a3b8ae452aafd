/*
 * Passes control between parent and child coroutines by returning the next handle to run, keeping
 * the chain's leaf up to date.
 */
#include "engine/TaskPromiseBase.h"

#include "engine/TaskState.h"

namespace engine {

std::coroutine_handle<> TaskPromiseBase::StartInside(std::coroutine_handle<> child, std::coroutine_handle<> parent,
                                                     const TaskPromiseBase& parentPromise) noexcept {
    continuation = parent;
    state = parentPromise.state;
    if (state) state->leaf = child;
    return child;
}

std::coroutine_handle<> TaskPromiseBase::Finish() noexcept {
    if (continuation) {
        if (state) state->leaf = continuation;
        return continuation;
    }
    // A root has no parent, so control returns to the resumer.
    return std::noop_coroutine();
}

}  // namespace engine
