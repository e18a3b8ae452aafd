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
// inline as part of it. An exception escaping a task is logged with the owner's name and ends that
// task only.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class TaskState;

class [[nodiscard]] Task {
public:
    struct promise_type {
        TaskState* state = nullptr;              // the chain this coroutine runs in; set on start
        std::coroutine_handle<> continuation;    // the awaiting parent task, if any
        std::exception_ptr error;                // an exception to hand to the parent

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    bool IsValid() const { return static_cast<bool>(_handle); }

    // Awaiting a task runs it inside the awaiting one; its exception surfaces at the co_await.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume();
    };
    Awaiter operator co_await() && noexcept { return Awaiter{_handle}; }

    // Hands the coroutine over (used by the scheduler when the task starts).
    Handle Release() { return std::exchange(_handle, {}); }

private:
    explicit Task(Handle handle) : _handle(handle) {}
    Handle _handle;
};

// The control of one started task. Move-only; destroying or reassigning a handle stops its task
// (use Node::RunTask for a task that should live as long as its owner).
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

// What a task can wait for. Each is used as `co_await Wait::Seconds(0.5);`.
class Wait {
public:
    enum class Kind { Seconds, RealSeconds, NextFrame, EndOfFrame, Until };

    // App-clock seconds: follows the time scale, never ends while the scale is 0.
    static Wait Seconds(double seconds) { return Wait(Kind::Seconds, seconds); }
    // Real seconds, unaffected by the time scale.
    static Wait RealSeconds(double seconds) { return Wait(Kind::RealSeconds, seconds); }
    // Resumes in the task step of the next frame.
    static Wait NextFrame() { return Wait(Kind::NextFrame, 0); }
    // Resumes after this frame was rendered (the next frame's end when already past it).
    static Wait EndOfFrame() { return Wait(Kind::EndOfFrame, 0); }
    // Checked once per frame in the task step; does not wait at all when already true.
    static Wait Until(std::function<bool()> predicate) {
        Wait wait(Kind::Until, 0);
        wait._predicate = std::move(predicate);
        return wait;
    }

    Kind GetKind() const { return _kind; }
    double Amount() const { return _amount; }

    bool await_ready();
    void await_suspend(Task::Handle handle);
    void await_resume() {}

private:
    Wait(Kind kind, double amount) : _kind(kind), _amount(amount) {}
    Kind _kind;
    double _amount;
    std::function<bool()> _predicate;
};

}  // namespace engine
