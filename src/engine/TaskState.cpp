/*
 * Ends a task by destroying its coroutine, at once when suspended and through a flag the scheduler
 * reads when running.
 */
#include "engine/TaskState.h"

#include <utility>

namespace engine {

TaskState::~TaskState() {
    if (root) root.destroy();
}

void TaskState::Stop() {
    if (finished) return;
    if (running) {
        stopRequested = true;
        return;
    }
    finished = true;
    predicate = nullptr;
    if (root) {
        auto handle = std::exchange(root, {});
        handle.destroy();
    }
}

}  // namespace engine
