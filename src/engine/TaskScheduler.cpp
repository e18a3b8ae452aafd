/*
 * Keeps started tasks in a list and resumes those whose wait is over. Starting a task runs it at
 * once to its first wait; later each step walks the list, asks whether a task is due and resumes
 * its leaf coroutine. A resume that leaves the root done ends the task there, and finished entries
 * leave the list only after the walk.
 */
#include "engine/TaskScheduler.h"

#include <algorithm>
#include <exception>

#include "engine/FrameTime.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {
namespace {

std::string DescribeException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

TaskScheduler::~TaskScheduler() { StopAll(); }

std::shared_ptr<TaskState> TaskScheduler::Start(Node& owner, Task task) {
    if (!task.IsValid()) return nullptr;
    auto state = std::make_shared<TaskState>();
    state->scheduler = this;
    state->root = task.Release();
    state->root.promise().state = state.get();
    state->leaf = state->root;
    state->owner = Weak<Node>(&owner);
    _tasks.push_back(state);
    Resume(*state);
    return state;
}

void TaskScheduler::Resume(TaskState& state) {
    if (state.finished || !state.leaf) return;
    state.running = true;
    state.leaf.resume();
    state.running = false;
    if (state.root && state.root.done()) {
        if (state.root.promise().error) {
            Node* owner = state.owner.Get();
            Log::Error("Task of '" + (owner ? owner->Path() : std::string("a destroyed node")) +
                       "' ended by an exception: " + DescribeException(state.root.promise().error));
        }
        state.finished = true;
        state.predicate = nullptr;
        // Emptying root before the destroy keeps the TaskState destructor from destroying the same
        // coroutine twice.
        auto handle = std::exchange(state.root, {});
        handle.destroy();
        return;
    }
    // A Stop called from inside the task only set this flag, since a running coroutine must not be
    // destroyed; now it is suspended.
    if (state.stopRequested) {
        state.stopRequested = false;
        state.Stop();
    }
}

bool TaskScheduler::IsDue(const TaskState& state, Step step) const {
    if (step == Step::EndOfFrame) {
        // A wait begun during frame 10 is due at the end of frame 10, but one begun in that
        // end-of-frame step must see frame 11.
        return state.waitKind == Wait::Kind::EndOfFrame &&
               (_time.FrameCount() > state.frame || !state.waitAfterEndOfFrame);
    }
    switch (state.waitKind) {
        // The frame test makes even a zero-second wait last until a later frame.
        case Wait::Kind::Seconds: return _time.FrameCount() > state.frame && _time.Time() >= state.deadline;
        case Wait::Kind::RealSeconds: return _time.FrameCount() > state.frame && _time.RealTime() >= state.deadline;
        case Wait::Kind::NextFrame: return _time.FrameCount() > state.frame;
        case Wait::Kind::EndOfFrame: return false;
        case Wait::Kind::Until: return !state.predicate || state.predicate();
    }
    return false;
}

void TaskScheduler::RunStep(Step step) {
    const Step previous = _step;
    _step = step;
    // Tasks started during the walk lie past count and wait for a later step; the size test covers
    // a StopAll that empties the list.
    const std::size_t count = _tasks.size();
    for (std::size_t i = 0; i < count && i < _tasks.size(); ++i) {
        TaskState& peek = *_tasks[i];
        if (peek.finished || peek.running) continue;
        bool due = false;
        try {
            due = IsDue(peek, step);
        } catch (const std::exception& e) {
            Node* owner = peek.owner.Get();
            Log::Error("Task of '" + (owner ? owner->Path() : std::string("a destroyed node")) +
                       "' ended by an exception: " + e.what());
            peek.Stop();
            continue;
        }
        if (!due) continue;
        // Resuming may grow or empty the list, so this copy keeps the state alive.
        std::shared_ptr<TaskState> keep = _tasks[i];
        Resume(*keep);
    }
    _step = previous;
    Compact();
}

void TaskScheduler::RunTaskStep() { RunStep(Step::Tasks); }

void TaskScheduler::RunEndOfFrameStep() { RunStep(Step::EndOfFrame); }

void TaskScheduler::Compact() {
    std::erase_if(_tasks, [](const auto& s) { return s->finished; });
}

void TaskScheduler::StopAll() {
    // The list is moved out first, so code run by coroutine destruction cannot alter the one being
    // walked.
    auto tasks = std::move(_tasks);
    _tasks.clear();
    for (auto& state : tasks) state->Stop();
}

std::size_t TaskScheduler::RunningCount() const {
    return static_cast<std::size_t>(std::count_if(_tasks.begin(), _tasks.end(), [](const auto& s) { return !s->finished; }));
}

}  // namespace engine
