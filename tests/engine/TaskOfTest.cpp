/*
 * Runs coroutine tasks that return values and checks how values, exceptions and cancellation pass
 * along a chain of awaits. A test hands only the outermost task to a node; tasks awaited below it
 * run as part of that chain and count with it. Frames are stepped by hand, so a test knows which
 * wait has ended. Most of the coroutines are lambdas that capture locals by reference, so a chain
 * has to end before those locals and the lambda itself go out of scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Node.h"
#include "engine/Task.h"
#include "engine/TaskScheduler.h"
#include "engine/TestApp.h"

using namespace engine;
using enginetest::LogCapture;

namespace {

// A scene "Main" with one root "Owner" to start tasks on.
struct TaskOfFixture : ::testing::Test {
    TestApp app;
    Node* owner = nullptr;

    void SetUp() override {
        app.Scenes().Register("Main", [](Scene& scene) { scene.CreateRoot("Owner"); });
        app.LoadScene("Main");
        owner = app.Find("Owner");
        // A fatal failure in SetUp makes gtest skip the test body, so tests may use owner
        // unchecked.
        ASSERT_NE(owner, nullptr);
    }
};

// Sets a flag when destroyed, to see that a coroutine's locals went with its frame.
struct Probe {
    // Must outlive the coroutine frame that holds the probe, as the destructor writes through it.
    bool* gone;
    // A destroyed copy would set the flag too, so the tests build each probe in place.
    ~Probe() { *gone = true; }
};

// `depth` levels of tasks, each awaiting the one below and adding 1 to its value; the innermost
// waits `frames` frames and then returns `start`.
TaskOf<int> Chain(int depth, int frames, int start) {
    // Chain(3, 2, 40) waits two frames at depth 0, returns 40, and the three levels above make it
    // 43. With frames at 0 nothing suspends, and the whole chain finishes in its first run.
    if (depth == 0) {
        for (int i = 0; i < frames; ++i) co_await Wait::NextFrame();
        co_return start;
    }
    auto inner = Chain(depth - 1, frames, start);
    const int below = co_await std::move(inner);
    co_return below + 1;
}

// The text is taken by value, so it lives in the coroutine's frame and is still there after the
// wait.
TaskOf<std::unique_ptr<std::string>> MakeText(std::string text) {
    co_await Wait::NextFrame();
    co_return std::make_unique<std::string>(std::move(text));
}

// Moves the move-only value up through one more level.
TaskOf<std::unique_ptr<std::string>> Shout(std::string text) {
    auto make = MakeText(std::move(text));
    std::unique_ptr<std::string> made = co_await std::move(make);
    *made += "!";
    // Returning the local moves it, which a unique_ptr requires.
    co_return made;
}

// Throws only after a wait, so the exception arises while a frame runs and not inside the call
// that started the task.
TaskOf<int> FailAfterAFrame() {
    co_await Wait::NextFrame();
    throw std::runtime_error("no answer");
}

}  // namespace

TEST_F(TaskOfFixture, ValueComesBackThroughEveryLevelOfAwaitsAfterItsWaits) {
    struct Case {
        const char* name;
        int depth;
        int frames;  // frames the innermost task waits
        int expected;
    };
    const Case cases[] = {
        {"one await, done at once", 0, 0, 40},
        {"one await, after two frames", 0, 2, 40},
        {"three nested awaits, done at once", 3, 0, 43},
        {"three nested awaits, after two frames", 3, 2, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> got;
        auto parent = [&]() -> Task {
            auto chain = Chain(c.depth, c.frames, 40);
            // The push happens only once the await has its value, so the size of got tells whether
            // the chain is done.
            got.push_back(co_await std::move(chain));
        };
        owner->RunTask(parent());
        // A task runs at once up to its first wait, its awaited tasks with it.
        EXPECT_EQ(got.size(), c.frames == 0 ? 1u : 0u);
        app.Frames(c.frames);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.expected);
        // A finished chain must leave nothing behind in the scheduler.
        EXPECT_EQ(app->Tasks().RunningCount(), 0u);
    }
}

TEST_F(TaskOfFixture, MoveOnlyValueIsMovedOutToTheAwaiter) {
    std::unique_ptr<std::string> got;
    auto parent = [&]() -> Task {
        auto shout = Shout("hello");
        // The result passes through two awaits, and neither may copy it.
        got = co_await std::move(shout);
    };
    owner->RunTask(parent());
    app.Frames(2);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, "hello!");
}

TEST_F(TaskOfFixture, ValueTaskAndPlainTaskAwaitEachOtherAndShareTheirChainsWaits) {
    std::vector<std::string> steps;
    auto plain = [&]() -> Task {
        co_await Wait::Seconds(1);
        steps.push_back("plain task after 1 s");
    };
    auto valued = [&]() -> TaskOf<std::string> {
        auto wait = plain();
        co_await std::move(wait);
        // The end of frame is reached only after the inner wait of 1 s, so the two steps come in
        // this order.
        co_await Wait::EndOfFrame();
        co_return std::string("value after end of frame");
    };
    auto root = [&]() -> Task {
        auto value = valued();
        steps.push_back(co_await std::move(value));
    };
    owner->RunTask(root());
    app.RunFor(0.9);
    EXPECT_TRUE(steps.empty());
    // 1.1 s in total, just past the 1 s wait.
    app.RunFor(0.2);
    EXPECT_EQ(steps, (std::vector<std::string>{"plain task after 1 s", "value after end of frame"}));
}

TEST_F(TaskOfFixture, ExceptionOfTheAwaitedTaskIsThrownAtTheAwaitOrEndsAndLogsTheChain) {
    LogCapture log;
    std::vector<std::string> steps;
    auto catching = [&]() -> Task {
        try {
            auto fail = FailAfterAFrame();
            steps.push_back("value " + std::to_string(co_await std::move(fail)));
        } catch (const std::runtime_error& e) {
            steps.push_back(std::string("caught ") + e.what());
        }
    };
    auto uncaught = [&]() -> Task {
        auto fail = FailAfterAFrame();
        // The await throws before push_back is called, so this chain adds no step.
        steps.push_back("value " + std::to_string(co_await std::move(fail)));
    };
    owner->RunTask(catching());
    TaskHandle failing = owner->StartTask(uncaught());
    app.Frames(2);
    EXPECT_EQ(steps, std::vector<std::string>{"caught no answer"});
    EXPECT_FALSE(failing.IsRunning());
    // Only the uncaught exception is logged, and the entry names the node that owned the task.
    EXPECT_EQ(log.ErrorCount(), 1u);
    EXPECT_TRUE(log.Contains("Owner"));
    EXPECT_TRUE(log.Contains("no answer"));
}

// The awaited task is cancelled only with its chain: however the chain ends while the child
// waits, neither the child nor its parent runs again, and both frames' locals are destroyed.
TEST_F(TaskOfFixture, EndingTheChainWhileTheAwaitedTaskWaitsDestroysBothFramesWithoutResuming) {
    enum class How { StopHandle, StopFromInsideTheChild, DestroyOwnerNow, DestroyOwnerDeferred, UnloadScene };
    struct Case {
        const char* name;
        How how;
        int childSteps;  // a deferred end lets the chain run in one more task step first
    };
    const Case cases[] = {
        {"TaskHandle::Stop", How::StopHandle, 1},
        {"the child stops its chain through the handle", How::StopFromInsideTheChild, 1},
        {"owner destroyed at once", How::DestroyOwnerNow, 1},
        {"owner destroyed at the end of the frame", How::DestroyOwnerDeferred, 2},
        {"scene unloaded", How::UnloadScene, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Unloading Main destroys Owner, so each case looks it up afresh; the fixture's own
        // pointer would dangle.
        if (!app.Find("Owner")) app.LoadScene("Main");
        Node& node = app.Find("Owner")->AddChild("Child");
        bool childGone = false, parentGone = false;
        int childSteps = 0;
        bool parentResumed = false;
        TaskHandle handle;
        auto child = [&]() -> TaskOf<int> {
            Probe probe{&childGone};
            for (;;) {
                co_await Wait::NextFrame();
                ++childSteps;
                // The handle is already set here: StartTask runs the chain only to the first wait,
                // and this line follows that wait. The child is still running when it stops
                // itself, so it goes on to its next co_await and is never resumed.
                if (c.how == How::StopFromInsideTheChild) handle.Stop();
            }
            co_return 0;
        };
        auto parent = [&]() -> Task {
            Probe probe{&parentGone};
            auto value = child();
            co_await std::move(value);
            parentResumed = true;
        };
        handle = node.StartTask(parent());
        // Gives the child its first step, in which the case that stops from inside also ends its
        // chain.
        app.Frame();
        EXPECT_EQ(childSteps, 1);
        switch (c.how) {
            case How::StopHandle: handle.Stop(); break;
            case How::StopFromInsideTheChild: break;
            case How::DestroyOwnerNow: node.DestroyImmediate(); break;
            // Takes effect as the next frame ends, after the child has taken its second step.
            case How::DestroyOwnerDeferred: node.Destroy(); break;
            case How::UnloadScene: app.Scenes().UnloadScene("Main"); break;
        }
        // More frames than needed, so that a chain still alive would raise childSteps above the
        // expected number.
        app.Frames(3);
        EXPECT_EQ(childSteps, c.childSteps);
        EXPECT_FALSE(parentResumed);
        EXPECT_TRUE(childGone);
        EXPECT_TRUE(parentGone);
        EXPECT_FALSE(handle.IsRunning());
        EXPECT_EQ(app->Tasks().RunningCount(), 0u);
        // Ending a chain on purpose is not an error and logs none.
        EXPECT_EQ(log.ErrorCount(), 0u);
        // Stopping a task leaves its node in place, so remove it before the next case adds another
        // Child.
        if (Node* left = app.Find("Owner/Child")) left->DestroyImmediate();
    }
}

TEST_F(TaskOfFixture, TaskNeverAwaitedNeverRunsAndFreesItsArguments) {
    bool ran = false, argumentGone = false;
    // The unnamed argument is moved into the coroutine's frame and lives as long as that does.
    auto body = [&ran](std::unique_ptr<Probe>) -> TaskOf<int> {
        ran = true;
        co_return 1;
    };
    {
        auto unused = body(std::make_unique<Probe>(&argumentGone));
        EXPECT_TRUE(unused.IsValid());
        EXPECT_FALSE(argumentGone);
    }
    // Calling the coroutine only creates it. Leaving the scope destroys its frame and the argument
    // with it, without running the body.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(argumentGone);
}

TEST_F(TaskOfFixture, AwaitingAnEmptyOrAnAlreadyAwaitedTaskStopsTheProgramWithAFix) {
    auto twice = [this] {
        auto parent = []() -> Task {
            // Depth 0 with 0 frames finishes at once, so the second await is reached inside
            // RunTask, without any frame.
            auto chain = Chain(0, 0, 1);
            co_await std::move(chain);
            co_await std::move(chain);
        };
        owner->RunTask(parent());
    };
    auto empty = [this] {
        auto parent = []() -> Task {
            // A default-constructed TaskOf holds no coroutine to await.
            TaskOf<int> none;
            co_await std::move(none);
        };
        owner->RunTask(parent());
    };
    // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
    // so the test program itself carries on.
    EXPECT_DEATH(twice(), "awaited a second time");
    EXPECT_DEATH(empty(), "empty TaskOf");
}
