#pragma once
// A task handle meant as a member of a component, which Instantiate can copy.

#include <utility>

#include "engine/TaskHandle.h"

namespace engine {

// A TaskHandle to keep as a member of a component. Copying a component (Instantiate of a
// template) copies the slot as empty, since the copy does not own the original's task; moving and
// assigning a started task work as for TaskHandle.
class TaskSlot : public TaskHandle {
public:
    TaskSlot() = default;
    TaskSlot(TaskHandle&& handle) noexcept : TaskHandle(std::move(handle)) {}
    TaskSlot(const TaskSlot&) noexcept : TaskHandle() {}
    TaskSlot(TaskSlot&&) noexcept = default;
    TaskSlot& operator=(TaskHandle&& handle) noexcept {
        TaskHandle::operator=(std::move(handle));
        return *this;
    }
    TaskSlot& operator=(TaskSlot&& other) noexcept {
        TaskHandle::operator=(std::move(other));
        return *this;
    }
    // Assigning a copy only stops what this slot held: a slot never shares a task.
    TaskSlot& operator=(const TaskSlot&) noexcept {
        Stop();
        return *this;
    }
};

}  // namespace engine
