/*
 * Checks which phase a touch shows in each frame, as seen by a component that reads the touches in
 * its Update. The tests send pointer events between frames, and the recorder turns each frame's
 * touches into one line of a log that is compared at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/EventSystem.h"
#include "engine/Node.h"
#include "engine/TestApp.h"

using namespace engine;

namespace {

// What a component that follows fingers itself sees in its Update: the first frame touch's phase.
struct PhaseRecorder : Behaviour {
    std::vector<std::string>* log = nullptr;
    void Update() override {
        const auto& touches = GetApp()->Events().FrameTouches();
        // Frames without touches add no line, so trailing idle frames leave the log unchanged.
        if (touches.empty()) return;
        // Indexed by the phase's numeric value, so the order must match the enum's.
        static const char* names[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
        std::string line;
        for (const Touch& t : touches) {
            if (!line.empty()) line += " ";
            line += std::to_string(t.PointerId) + ":" + names[static_cast<int>(t.Phase)];
        }
        log->push_back(line);
    }
};

struct TouchPhaseFixture : ::testing::Test {
    // Declared before the app and so destroyed after it, because the recorder in the scene keeps a
    // pointer to this log.
    std::vector<std::string> log;
    TestApp app;
    void SetUp() override {
        app.Scenes().Register("Main", [this](Scene& s) { s.CreateRoot("Watcher").AddComponent<PhaseRecorder>().log = &log; });
        app.LoadScene("Main");
    }
};

}  // namespace

TEST_F(TouchPhaseFixture, ATouchGoesThroughBeganMovedStationaryEndedAndIsThenGone) {
    auto& events = app->Events();
    events.PointerDown(1, {100, 100});
    app.Frame();
    events.PointerMove(1, {110, 100});
    app.Frame();
    // No event precedes this second frame, which makes the touch Stationary.
    app.Frame();
    events.PointerUp(1, {115, 100});
    app.Frame();
    ASSERT_EQ(events.FrameTouches().size(), 1u);
    EXPECT_EQ(events.FrameTouches()[0].Position, (Vec2{115, 100}));  // where it lifted
    // Measured from the last move: 115 - 110 = 5.
    EXPECT_EQ(events.FrameTouches()[0].DeltaThisFrame, (Vec2{5, 0}));
    EXPECT_EQ(events.TouchCount(), 0);  // no longer pressed
    app.Frame();
    EXPECT_TRUE(events.FrameTouches().empty());
    EXPECT_EQ(log, (std::vector<std::string>{"1:Began", "1:Moved", "1:Stationary", "1:Ended"}));
}

TEST_F(TouchPhaseFixture, ATapWithinOneFrameShowsBeganThenEndedAndACancelIsCanceled) {
    auto& events = app->Events();
    events.PointerDown(0, {50, 50});
    events.PointerMove(0, {52, 50});
    // All three events precede one frame, yet Began still gets a frame of its own and Ended
    // follows in the next; the move gets no line.
    events.PointerUp(0, {52, 50});
    app.Frame();
    app.Frame();
    app.Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"0:Began", "0:Ended"}));
    log.clear();
    // Two fingers keep their order; the platform losing the first reports it cancelled.
    events.PointerDown(1, {10, 10});
    app.Frame();
    events.PointerDown(2, {20, 20});
    events.PointerCancel(1);
    app.Frame();
    events.PointerUp(2, {20, 20});
    app.Frame();
    app.Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"1:Began", "1:Canceled 2:Began", "2:Ended"}));
}
