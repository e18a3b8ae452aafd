/*
 * Runs coroutine tasks against a small test app to pin down when they resume, which clock their
 * waits follow and what ends them. The tests start coroutines on a node or from a component,
 * advance the app by frames or by seconds, and then compare counters or recorded steps. The
 * coroutines report through references to locals of the test, so those locals have to outlive the
 * last step. RunTask leaves a task to its node, whereas the handle from StartTask also stops the
 * task when the handle is destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/TestApp.h"

using namespace engine;
using enginetest::LogCapture;

namespace {

// A scene "Main" with one root "Owner" (and a second root "Other") to start tasks on.
struct TaskFixture : ::testing::Test {
    TestApp app;
    Node* owner = nullptr;
    Node* other = nullptr;

    // Register has to come before LoadScene, which asks for the scene by this name. The two
    // pointers belong to that scene and must not be used after a test unloads it.
    void SetUp() override {
        app.Scenes().Register("Main", [](Scene& scene) {
            scene.CreateRoot("Owner");
            scene.CreateRoot("Other");
        });
        app.LoadScene("Main");
        owner = app.Find("Owner");
        other = app.Find("Other");
        ASSERT_NE(owner, nullptr);
    }
};

// Never returns by itself, so only a stop or the loss of its owner ends it. The increment follows
// the wait, so the count equals the full seconds waited.
Task CountEverySecond(int& count, bool realTime) {
    for (;;) {
        if (realTime) {
            co_await Wait::RealSeconds(1);
        } else {
            co_await Wait::Seconds(1);
        }
        ++count;
    }
}

Task WaitThenMark(double seconds, bool realTime, bool& done) {
    if (realTime) {
        co_await Wait::RealSeconds(seconds);
    } else {
        co_await Wait::Seconds(seconds);
    }
    done = true;
}

}  // namespace

TEST_F(TaskFixture, RunsAtOnceUpToItsFirstWaitThenOncePerSecond) {
    int count = 0;
    std::vector<std::string> steps;
    // The captures live in the lambda object, not in the coroutine frame. The lambda must
    // therefore stay a named local for as long as the task can run; a temporary would leave the
    // references dangling.
    auto task = [&]() -> Task {
        steps.push_back("started");
        co_await Wait::Seconds(1);
        steps.push_back("after wait");
    };
    owner->RunTask(task());
    // No frame has run yet, so this step can only come from RunTask itself.
    EXPECT_EQ(steps, std::vector<std::string>{"started"});
    owner->RunTask(CountEverySecond(count, false));
    // Ticks fall due at about 1, 2 and 3 s; the extra 0.05 s lets the third land while the fourth
    // is still far off.
    app.RunFor(3.05);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(steps.back(), "after wait");
}

TEST_F(TaskFixture, StopsSilentlyWhenTheOwnerIsDestroyed) {
    LogCapture log;
    // Lives in the coroutine frame. With `after` still 0 the body did not finish, so a set flag
    // means the frame was destroyed while suspended.
    struct Probe {
        bool& destroyed;
        ~Probe() { destroyed = true; }
    };
    int after = 0;
    bool localsDestroyed = false;
    auto task = [&]() -> Task {
        Probe probe{localsDestroyed};
        co_await Wait::Seconds(0.5);
        ++after;
    };
    // The unload case has to come last: it removes the scene in which the other rounds look up
    // "Owner".
    for (const char* how : {"immediate", "deferred", "unload"}) {
        SCOPED_TRACE(how);
        after = 0;
        localsDestroyed = false;
        Node& child = app.Find("Owner")->AddChild(std::string("Child-") + how);
        child.RunTask(task());
        EXPECT_EQ(child.RunningTaskCount(), 1u);
        if (std::string(how) == "immediate") {
            child.DestroyImmediate();
            EXPECT_TRUE(localsDestroyed);  // the coroutine frame is gone at once
        } else if (std::string(how) == "deferred") {
            child.Destroy();
            app.Frame();
        } else {
            app.Scenes().UnloadScene("Main");
            app.Frame();
        }
        // Runs past the 0.5 s wait, so a task that had survived would have raised `after`.
        app.RunFor(1.0);
        EXPECT_EQ(after, 0);
        EXPECT_TRUE(localsDestroyed);
        if (std::string(how) == "unload") break;
    }
    EXPECT_EQ(app->Tasks().RunningCount(), 0u);
    EXPECT_EQ(log.ErrorCount(), 0u);
}

TEST_F(TaskFixture, TaskOnASurvivingNodeOutlivesTheScreenThatAskedForIt) {
    Node& runner = app->Scenes().Survivors().CreateRoot("FrameTaskManager");
    bool called = false;
    // Captures nothing: the seconds and the callback are by-value parameters, which the coroutine
    // frame keeps for itself across the wait.
    auto delayed = [](double seconds, std::function<void()> callback) -> Task {
        co_await Wait::RealSeconds(seconds);
        callback();
    };
    runner.RunTask(delayed(1.0, [&] { called = true; }));
    app.Scenes().UnloadScene("Main");
    app.Frame();
    EXPECT_EQ(app.Scenes().SceneCount(), 0);
    app.Time().SetTimeScale(0);  // real time: not held up by a paused app clock
    app.RunFor(1.1);
    EXPECT_TRUE(called);
}

TEST_F(TaskFixture, AppClockWaitNeverEndsWhileTimeScaleIsZeroButRealWaitDoes) {
    bool appDone = false, realDone = false;
    owner->RunTask(WaitThenMark(0.3, false, appDone));
    // Both waits start before the time scale changes and no frame runs in between, so the app
    // clock wait still has its full 0.3 s left when time freezes.
    owner->RunTask(WaitThenMark(0.3, true, realDone));
    app.Time().SetTimeScale(0);
    app.RunFor(5);
    EXPECT_FALSE(appDone);
    EXPECT_TRUE(realDone);
    const double frozen = app.Time().Time();
    app.RunFor(1);
    EXPECT_DOUBLE_EQ(app.Time().Time(), frozen);
    app.Time().SetTimeScale(1);
    app.RunFor(0.2);
    EXPECT_FALSE(appDone);  // the wait had 0.3 s of app time left, less than 0.2 s has passed
    // Brings the app time since the thaw to 0.35 s, past the 0.3 s wait.
    app.RunFor(0.15);
    EXPECT_TRUE(appDone);
}

TEST_F(TaskFixture, HalfTimeScaleStretchesAppClockWaits) {
    bool done = false;
    // At half scale 1.0 s of app time takes 2.0 s of running: 1.9 s gives 0.95 s and the wait
    // holds, 2.1 s gives 1.05 s and it ends.
    app.Time().SetTimeScale(0.5f);
    owner->RunTask(WaitThenMark(1.0, false, done));
    app.RunFor(1.9);
    EXPECT_FALSE(done);
    app.RunFor(0.2);
    EXPECT_TRUE(done);
}

TEST_F(TaskFixture, NextFrameEndOfFrameAndUntilResumeAtTheirStepsOfTheFrame) {
    std::vector<std::string> log;
    struct Recorder : Behaviour {
        std::vector<std::string>* log = nullptr;
        void Update() override { log->push_back("update"); }
    };
    owner->AddComponent<Recorder>().log = &log;
    app->SetRenderCallback([&] { log.push_back("render"); });
    bool flag = false;
    auto task = [&]() -> Task {
        co_await Wait::NextFrame();
        log.push_back("next frame");
        co_await Wait::EndOfFrame();
        log.push_back("end of frame");
        co_await Wait::Until([&] { return flag; });
        log.push_back("until");
    };
    // This frame's entries are thrown away, so the comparison below covers just the frame after
    // the task starts.
    app.Frame();
    log.clear();
    owner->RunTask(task());
    app.Frame();
    // Tasks waiting for the next frame resume between the updates and the render, those waiting
    // for its end after the render. "until" is absent because the flag is still false.
    EXPECT_EQ(log, (std::vector<std::string>{"update", "next frame", "render", "end of frame"}));
    log.clear();
    app.Frames(3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "until"), 0);
    // Set between frames, so the condition is found true in the next one, in the same place
    // between update and render.
    flag = true;
    log.clear();
    app.Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"update", "until", "render"}));
}

TEST_F(TaskFixture, UntilThatAlreadyHoldsDoesNotWait) {
    int steps = 0;
    auto task = [&]() -> Task {
        co_await Wait::Until([] { return true; });
        ++steps;
    };
    owner->RunTask(task());
    // No frame has run: a condition that is already true lets the body go straight on inside
    // RunTask.
    EXPECT_EQ(steps, 1);
}

TEST_F(TaskFixture, ExceptionIsLoggedWithOwnerAndEndsOnlyThatTask) {
    LogCapture log;
    int survivor = 0;
    auto failing = []() -> Task {
        co_await Wait::NextFrame();
        throw std::runtime_error("camera went away");
    };
    // The handle must be kept in a variable. Dropping the returned one would stop the task before
    // it could throw.
    TaskHandle failingHandle = owner->StartTask(failing());
    other->RunTask(CountEverySecond(survivor, false));
    app.RunFor(2.05);
    EXPECT_FALSE(failingHandle.IsRunning());
    EXPECT_EQ(survivor, 2);
    EXPECT_TRUE(log.Contains("Owner")) << (log.lines.empty() ? "" : log.lines.front());
    EXPECT_TRUE(log.Contains("camera went away"));
    EXPECT_EQ(log.ErrorCount(), 1u);
}

TEST_F(TaskFixture, NestedTaskRunsInlineAndItsExceptionReachesTheAwaiter) {
    std::vector<std::string> steps;
    auto inner = [&](bool fail) -> Task {
        co_await Wait::NextFrame();
        steps.push_back("inner");
        if (fail) throw std::runtime_error("inner failed");
    };
    auto outer = [&]() -> Task {
        co_await inner(false);
        steps.push_back("outer after ok");
        try {
            co_await inner(true);
        } catch (const std::runtime_error& e) {
            steps.push_back(std::string("caught ") + e.what());
        }
    };
    owner->RunTask(outer());
    // Frame 1 finishes the first inner task and starts the second within the same step; frame 2
    // makes the second one throw into the outer try block. The third frame is spare.
    app.Frames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"inner", "outer after ok", "inner", "caught inner failed"}));
}

TEST_F(TaskFixture, StoppingAnOuterTaskDestroysTheInnerOneToo) {
    bool innerLocalGone = false;
    struct Probe {
        bool& gone;
        ~Probe() { gone = true; }
    };
    int innerSteps = 0;
    auto inner = [&]() -> Task {
        Probe probe{innerLocalGone};
        for (;;) {
            co_await Wait::NextFrame();
            ++innerSteps;
        }
    };
    // The handle below refers to this outer task alone. The inner task belongs to the outer frame,
    // so destroying that frame runs the inner Probe's destructor as well.
    auto outer = [&]() -> Task { co_await inner(); };
    TaskHandle handle = owner->StartTask(outer());
    app.Frames(2);
    EXPECT_EQ(innerSteps, 2);
    handle.Stop();
    EXPECT_TRUE(innerLocalGone);
    app.Frames(2);
    EXPECT_EQ(innerSteps, 2);
}

TEST_F(TaskFixture, HandleStopsOnStopOnReassignAndOnDestructionButDetachKeepsRunning) {
    int a = 0, b = 0, c = 0;
    TaskHandle handle = owner->StartTask(CountEverySecond(a, false));
    EXPECT_TRUE(handle.IsRunning());
    app.RunFor(1.05);
    // The right side is evaluated first, so the second task starts before the assignment stops the
    // first. `a` therefore stays at its single tick.
    handle = owner->StartTask(CountEverySecond(b, false));  // stops the first
    app.RunFor(1.05);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    {
        TaskHandle scoped = owner->StartTask(CountEverySecond(c, false));
    }
    handle.Detach();
    EXPECT_FALSE(handle.IsRunning());
    // `b` ran 1.05 s before the detach and 2.05 s after it, 3.10 s in all, hence three ticks.
    app.RunFor(2.05);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(b, 3);  // detached, still running
    handle.Stop();    // empty handle: harmless
}

TEST_F(TaskFixture, TaskThatDestroysItsOwnOwnerEndsAtItsNextWait) {
    LogCapture log;
    int after = 0;
    Node& child = owner->AddChild("Self");
    auto task = [&](Node& self) -> Task {
        co_await Wait::NextFrame();
        self.DestroyImmediate();
        ++after;  // still runs: the task is inside its step
        // The owner is already gone when the task suspends here, so it is never resumed and the
        // second increment is not reached.
        co_await Wait::NextFrame();
        ++after;
    };
    child.RunTask(task(child));
    app.Frames(3);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(owner->ChildCount(), 0u);
    EXPECT_EQ(log.ErrorCount(), 0u);
}

TEST_F(TaskFixture, TaskStoppedFromInsideItselfThroughItsHandle) {
    int steps = 0;
    TaskHandle handle;
    // Takes `handle` by reference because it is assigned only once StartTask has returned. The
    // wait at the top of the loop puts the first use of it after that assignment.
    auto task = [&]() -> Task {
        for (;;) {
            co_await Wait::NextFrame();
            ++steps;
            // Stopping from inside does not cut the current step short; the loop ends at its next
            // wait, so five frames yield two steps.
            if (steps == 2) handle.Stop();
        }
    };
    handle = owner->StartTask(task());
    app.Frames(5);
    EXPECT_EQ(steps, 2);
}

TEST_F(TaskFixture, BehaviourTasksBelongToItsNode) {
    struct Controller : Behaviour {
        int ticks = 0;
        TaskHandle loop;
        // Kept in a field, since a discarded handle would stop the loop at once.
        void Start() override { loop = StartTask(Loop()); }
        Task Loop() {
            for (;;) {
                co_await Wait::Seconds(0.1);
                ++ticks;
            }
        }
    };
    Node& node = owner->AddChild("WithController");
    auto& controller = node.AddComponent<Controller>();
    app.RunFor(0.55);
    // Five waits of 0.1 s fit into 0.55 s; accepting four leaves room for waits that end on a
    // frame instead of exactly on time.
    EXPECT_GE(controller.ticks, 4);
    EXPECT_EQ(node.RunningTaskCount(), 1u);
    // Destroys the component too, so `controller` dangles from here on and only the app-wide count
    // may be checked.
    node.DestroyImmediate();
    app.RunFor(0.5);
    EXPECT_EQ(app->Tasks().RunningCount(), 0u);
}
