/*
 * Ties a coroutine's lifetime to its Task: destroying or overwriting the Task destroys the
 * coroutine, and awaiting rethrows the child's stored exception.
 */
#include "engine/Task.h"

namespace engine {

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

void Task::Awaiter::await_resume() {
    if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

}  // namespace engine
