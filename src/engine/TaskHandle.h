#pragma once
// The control of one started frame task: stop it, ask whether it still runs.

#include <memory>
#include <utility>

namespace engine {

class TaskState;

// Move-only; destroying or reassigning a handle stops its task (use Node::RunTask for a task that
// should live as long as its owner).
class [[nodiscard]] TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<TaskState> state) : _state(std::move(state)) {}
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept;
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;
    ~TaskHandle() { Stop(); }

    // Ends the task without resuming it. Safe on an empty or finished handle.
    void Stop();
    // True while the task has started and neither finished nor been stopped.
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    // Lets the task run on without this handle (it still ends with its owner).
    void Detach() { _state.reset(); }

private:
    std::weak_ptr<TaskState> _state;
};

}  // namespace engine
