#pragma once
// What every frame task's coroutine promise shares, whether it returns nothing (Task) or a value
// (TaskOf<T>): the chain it runs in, the parent that awaits it, and an exception to hand over.

#include <concepts>
#include <coroutine>
#include <exception>

namespace engine {

class TaskState;

class TaskPromiseBase {
public:
    TaskState* state = nullptr;              // the chain this coroutine runs in; set on start
    std::coroutine_handle<> continuation;    // the awaiting parent task, if any
    std::exception_ptr error;                // an exception to hand to the parent

    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }

    // At its end a child hands control back to its parent (which becomes the innermost coroutine
    // of the chain again); a root just stops, and the scheduler sees it done.
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <std::derived_from<TaskPromiseBase> Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
            return self.promise().Finish();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    // Makes `child` (whose promise this is) run inside `parent`'s chain as its innermost
    // coroutine, and returns it so that it starts at once.
    std::coroutine_handle<> StartInside(std::coroutine_handle<> child, std::coroutine_handle<> parent,
                                        const TaskPromiseBase& parentPromise) noexcept;

private:
    std::coroutine_handle<> Finish() noexcept;
};

}  // namespace engine
