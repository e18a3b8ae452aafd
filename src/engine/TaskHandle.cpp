/*
 * Reaches the task's state through a weak reference, so a handle never keeps a task alive and an
 * expired one counts as not running.
 */
#include "engine/TaskHandle.h"

#include "engine/TaskState.h"

namespace engine {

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

}  // namespace engine
