#pragma once
// Frame tasks that return a value: a step of a task that its caller awaits for a result, in place
// of handing the result to a callback.
//
//   engine::TaskOf<std::shared_ptr<Texture>> FetchPicture(std::string url) {
//       auto request = http.GetPicture(url, {});
//       co_await engine::Wait::Until([&] { return request->IsDone(); });
//       co_return request->Response().Picture;   // null when it failed
//   }
//   engine::Task ShowPicture(Image& image, std::string url) {
//       auto fetch = FetchPicture(std::move(url));
//       std::shared_ptr<Texture> picture = co_await std::move(fetch);
//       image.SetTexture(picture);
//   }
//
// Making a TaskOf runs nothing. It runs only when a task (a Task or another TaskOf) awaits it, and
// then inline, inside the awaiting task's chain, exactly as an awaited Task does: same waits, same
// steps of the frame, the same owner node. One that is never awaited is destroyed without having
// run. The value is moved out at the co_await, so move-only types (std::unique_ptr) work, and a
// task is awaited once.
//
// Cancellation: a TaskOf has no handle and no owner of its own, so it ends only with the chain it
// runs in. Stopping that chain's TaskHandle, or destroying its owner node, destroys the awaiting
// tasks and the awaited one together without resuming any of them: the parent never gets a value,
// the code after its co_await never runs, and the locals of both frames are destroyed. There is
// no "cancelled" value to check for.
//
// Exceptions: one that escapes the awaited task is thrown again at the parent's co_await, where
// the parent may catch it; uncaught, it ends the chain and is logged with the owner's name, as for
// any task.
//
// g++ 12 mishandles temporaries inside a co_await expression (a string built in the call's
// arguments, or a lambda with captures, is destroyed twice): make the task first, then
// `co_await std::move(task);`, as above.

#include <concepts>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/Assert.h"
#include "engine/TaskPromiseBase.h"

namespace engine {

template <typename T>
class [[nodiscard]] TaskOf {
    static_assert(!std::is_void_v<T>, "a frame task without a value is an engine::Task");
    static_assert(!std::is_reference_v<T>, "a frame task returns a value: return a pointer or a Weak instead");

public:
    struct promise_type : TaskPromiseBase {
        std::optional<T> value;  // set by co_return, moved out at the parent's co_await

        TaskOf get_return_object() { return TaskOf(std::coroutine_handle<promise_type>::from_promise(*this)); }
        template <std::convertible_to<T> U = T>
        void return_value(U&& result) {
            value.emplace(std::forward<U>(result));
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    TaskOf() = default;
    TaskOf(TaskOf&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    TaskOf& operator=(TaskOf&& other) noexcept {
        if (this != &other) {
            if (_handle) _handle.destroy();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    TaskOf(const TaskOf&) = delete;
    TaskOf& operator=(const TaskOf&) = delete;
    // Destroys the coroutine, run or not; a running child is destroyed by its parent's frame,
    // which holds this object until the co_await is over.
    ~TaskOf() {
        if (_handle) _handle.destroy();
    }

    bool IsValid() const { return static_cast<bool>(_handle); }

    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return child.done(); }
        template <std::derived_from<TaskPromiseBase> Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) noexcept {
            return child.promise().StartInside(child, parent, parent.promise());
        }
        T await_resume() {
            promise_type& promise = child.promise();
            if (promise.error) std::rethrow_exception(promise.error);
            ENGINE_ASSERT(promise.value.has_value(),
                          "TaskOf awaited a second time: its value was moved out at the first co_await; keep "
                          "that value instead of awaiting the task again");
            T result = std::move(*promise.value);
            promise.value.reset();
            return result;
        }
    };
    Awaiter operator co_await() && noexcept {
        ENGINE_ASSERT(_handle, "co_await on an empty TaskOf (moved from or default-made): await the task that "
                               "its coroutine function returned");
        return Awaiter{_handle};
    }

private:
    explicit TaskOf(Handle handle) : _handle(handle) {}
    Handle _handle;
};

}  // namespace engine
