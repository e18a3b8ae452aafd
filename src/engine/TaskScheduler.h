#pragma once
// Runs the started frame tasks of one app: once in the frame's task step (app- and real-time
// waits, next frame, predicates) and once at the end of the frame (end-of-frame waits). Tasks
// resume in the order they were started; each at most once per step.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/TaskState.h"

namespace engine {

class FrameTime;
class Node;

class TaskScheduler {
public:
    enum class Step { Other, Tasks, EndOfFrame };

    explicit TaskScheduler(const FrameTime& time) : _time(time) {}
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // Starts `task` on `owner` and runs it up to its first wait. The returned state is shared by
    // the owner (which stops it when it dies) and the scheduler.
    std::shared_ptr<TaskState> Start(Node& owner, Task task);

    void RunTaskStep();
    void RunEndOfFrameStep();
    // Stops every task (the app is shutting down).
    void StopAll();

    std::size_t RunningCount() const;
    const FrameTime& Time() const { return _time; }
    Step CurrentStep() const { return _step; }

    // Used by the awaiters while a task is suspending.
    void Resume(TaskState& state);

private:
    void RunStep(Step step);
    bool IsDue(const TaskState& state, Step step) const;
    void Compact();

    const FrameTime& _time;
    std::vector<std::shared_ptr<TaskState>> _tasks;
    Step _step = Step::Other;
};

}  // namespace engine
