#pragma once
// Frame tasks: C++20 coroutines that run in steps across frames on the main thread.
//
//   engine::Task Countdown(Text& label) {
//       for (int i = 5; i > 0; --i) {
//           label.SetContent(std::to_string(i));
//           co_await engine::Wait::Seconds(1);
//       }
//   }
//   _countdown = node.StartTask(Countdown(label));   // TaskHandle; or node.RunTask(...)
//
// A Task does nothing until it is started on an owner node (Node::StartTask / RunTask); it then
// runs at once up to its first wait. Destroying the owner destroys the coroutine without resuming
// it, so code after a wait never runs for a dead owner. A task may co_await another Task, which runs
// inline as part of it, or a TaskOf<T> to get a value back (see TaskOf.h). An exception escaping a
// task is logged with the owner's name and ends that task only.

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/TaskPromiseBase.h"

namespace engine {

class [[nodiscard]] Task {
public:
    struct promise_type : TaskPromiseBase {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        void return_void() {}
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    bool IsValid() const { return static_cast<bool>(_handle); }

    // Awaiting a task runs it inside the awaiting one (a Task or a TaskOf); its exception
    // surfaces at the co_await.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <std::derived_from<TaskPromiseBase> Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) noexcept {
            return child.promise().StartInside(child, parent, parent.promise());
        }
        void await_resume();
    };
    Awaiter operator co_await() && noexcept { return Awaiter{_handle}; }

    // Hands the coroutine over (used by the scheduler when the task starts).
    Handle Release() { return std::exchange(_handle, {}); }

private:
    explicit Task(Handle handle) : _handle(handle) {}
    Handle _handle;
};

}  // namespace engine

// A started task's handle, the awaiters and the tasks that return a value come with this header.
#include "engine/TaskHandle.h"
#include "engine/TaskOf.h"
#include "engine/TaskSlot.h"
#include "engine/Wait.h"
