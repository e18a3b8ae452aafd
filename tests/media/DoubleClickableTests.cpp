// Tap, double tap and long press on the app clock of a headless app (one frame = 1/100 s).

#include <gtest/gtest.h>

#include <vector>

#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "media/DoubleClickable.h"

namespace {

using media::DoubleClickable;

// One scene with a single 200 by 200 area carrying the detector. Each list keeps the app time of
// its events, so tests can check both how many came and when.
struct TapFixture {
    engine::TestApp t{375, 812, 0.01};
    DoubleClickable* detector = nullptr;
    std::vector<double> clicks, doubles, longs;

    TapFixture() {
        // The builder runs when the scene is loaded, so detector is null until LoadScene below has
        // returned.
        t.Scenes().Register("Taps", [this](engine::Scene& scene) {
            engine::Node& canvas = scene.CreateRoot("Canvas");
            canvas.AddComponent<engine::Canvas>();
            engine::Node& area = canvas.AddChild("Area");
            area.SetSize({200, 200});
            area.AddComponent<engine::Image>();
            detector = &area.AddComponent<DoubleClickable>();
        });
        t.LoadScene("Taps");
        detector->OnClick.AddListener([this] { clicks.push_back(Now()); });
        detector->OnDoubleClick.AddListener([this] { doubles.push_back(Now()); });
        detector->OnLongClick.AddListener([this] { longs.push_back(Now()); });
        // Takes the app clock well past 0 before the first tap, because 0 is also what
        // lastClickTime holds after a double click.
        t.RunFor(1.0);
    }
    double Now() { return t.Time().Time(); }
    engine::Vec2 Center() { return t.CenterOf("Canvas/Area"); }
    // A click: press and release in two frames; returns the app time of the release frame.
    double Click() {
        t.Press(Center());
        t.Release(Center());
        return Now();
    }
};

TEST(DoubleClickable, TwoClicksCloseTogetherMakeOneDoubleClickAndNoClick) {
    TapFixture f;
    f.Click();
    // The wait of 0.18 s plus the two frames of the next click puts the releases 0.2 s apart.
    f.t.RunFor(0.18);
    f.Click();  // 0.2 s after the first
    f.t.RunFor(1.0);
    EXPECT_EQ(f.doubles.size(), 1u);
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_FLOAT_EQ(f.detector->lastClickTime, 0.0f) << "a double click resets the last click";
}

TEST(DoubleClickable, TwoClicksFarApartMakeTwoClicksEachAfterThreeTenths) {
    TapFixture f;
    const double first = f.Click();
    // With the two frames of the second click the gap is 0.4 s, longer than ClickReportDelay, so
    // the first click is already reported when the second arrives.
    f.t.RunFor(0.38);
    const double second = f.Click();  // 0.4 s after the first
    f.t.RunFor(1.0);
    EXPECT_TRUE(f.doubles.empty());
    ASSERT_EQ(f.clicks.size(), 2u);
    // The detector can only report on a frame, so the tolerance is one frame of 0.01 s plus a
    // little for rounding.
    EXPECT_NEAR(f.clicks[0] - first, DoubleClickable::ClickReportDelay, 0.011);
    EXPECT_NEAR(f.clicks[1] - second, DoubleClickable::ClickReportDelay, 0.011);
}

// The releases are 0.1 s apart. The third is as close to the second as the second is to the first,
// yet must not pair with it, because the double click has used up both earlier taps.
TEST(DoubleClickable, ThreeQuickClicksMakeADoubleClickThenAClick) {
    TapFixture f;
    f.Click();
    f.t.RunFor(0.08);
    f.Click();
    f.t.RunFor(0.08);
    const double third = f.Click();
    f.t.RunFor(1.0);
    ASSERT_EQ(f.doubles.size(), 1u);
    ASSERT_EQ(f.clicks.size(), 1u);
    EXPECT_GT(f.clicks[0], f.doubles[0]);
    EXPECT_NEAR(f.clicks[0] - third, DoubleClickable::ClickReportDelay, 0.011);
}

TEST(DoubleClickable, HoldingReportsALongPressWhileDownAndSwallowsTheClick) {
    TapFixture f;
    f.t.Press(f.Center());
    const double pressed = f.Now();
    // Stops just short of the 0.5 s limit; the next 0.15 s crosses it with the pointer still down.
    f.t.RunFor(0.45);
    EXPECT_TRUE(f.longs.empty()) << "not yet a long press";
    f.t.RunFor(0.15);  // held 0.6 s
    ASSERT_EQ(f.longs.size(), 1u);
    EXPECT_NEAR(f.longs[0] - pressed, 0.5, 0.015);
    f.t.Release(f.Center());
    f.t.RunFor(1.0);
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_TRUE(f.doubles.empty());
    EXPECT_EQ(f.longs.size(), 1u) << "one long press per press";

    // The next ordinary tap is a click again.
    f.Click();
    f.t.RunFor(0.5);
    EXPECT_EQ(f.clicks.size(), 1u);
}

TEST(DoubleClickable, APausedAppClockNeverReportsASingleTap) {
    TapFixture f;
    // The delay is measured on the app clock, so with a time scale of 0 it cannot run out, and the
    // tap stays pending.
    f.t.Time().SetTimeScale(0);
    f.Click();
    f.t.RunFor(2.0);
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_TRUE(f.detector->IsClickPending());
    f.t.Time().SetTimeScale(1);
    f.t.RunFor(0.5);
    EXPECT_EQ(f.clicks.size(), 1u) << "the tap is reported once the app clock runs again";
}

TEST(DoubleClickable, DestroyingTheElementDropsThePendingClick) {
    TapFixture f;
    f.Click();
    ASSERT_TRUE(f.detector->IsClickPending());
    // The detector goes with its node, so f.detector must not be used from here on; the lists
    // belong to the fixture and stay readable.
    f.t.Find("Canvas/Area")->DestroyImmediate();
    f.t.RunFor(1.0);
    EXPECT_TRUE(f.clicks.empty());
}

TEST(DoubleClickable, AnInstantiatedCopyTellsClicksAndDoubleClicksOnItsOwn) {
    TapFixture f;
    // A value other than the default of 0.5 s shows that the copy takes over the field and not
    // just a fresh default.
    f.detector->longClickTime = 0.8f;
    int originalEvents = 0;
    f.detector->OnClick.AddListener([&] { ++originalEvents; });
    f.detector->OnDoubleClick.AddListener([&] { ++originalEvents; });
    // The original has a tap pending while it is copied: the copy must not share or repeat it.
    f.Click();
    ASSERT_TRUE(f.detector->IsClickPending());

    engine::Node& canvas = *f.t.Find("Canvas");
    engine::Node& copy = engine::Instantiate(*f.t.Find("Canvas/Area"), canvas);
    copy.SetName("Copy");
    // The shift is larger than the area's height of 200, so a press on the copy does not land on
    // the original.
    copy.SetPosition({0, 250});
    auto& copied = copy.Get<DoubleClickable>();
    EXPECT_FALSE(copied.IsClickPending());
    EXPECT_FLOAT_EQ(copied.longClickTime, 0.8f);
    EXPECT_EQ(copied.OnClick.ListenerCount(), 0u) << "a copy starts without the original's subscribers";
    std::vector<double> copyClicks, copyDoubles;
    copied.OnClick.AddListener([&] { copyClicks.push_back(f.Now()); });
    copied.OnDoubleClick.AddListener([&] { copyDoubles.push_back(f.Now()); });
    // Longer than ClickReportDelay, so a pending tap carried over to the copy would show up in
    // copyClicks by now.
    f.t.RunFor(0.5);
    EXPECT_EQ(f.clicks.size(), 1u) << "the original's pending tap is still reported";
    EXPECT_TRUE(copyClicks.empty());

    const engine::Vec2 at = engine::TestApp::CenterOf(copy);
    f.t.Press(at);
    f.t.Release(at);
    const double single = f.Now();
    // Besides letting the click be reported, this keeps it too far from the next tap to form a
    // double click with it.
    f.t.RunFor(0.5);
    ASSERT_EQ(copyClicks.size(), 1u);
    EXPECT_NEAR(copyClicks[0] - single, DoubleClickable::ClickReportDelay, 0.011);

    f.t.Press(at);
    f.t.Release(at);
    // Again 0.1 s between releases. The full second afterwards gives a click that was not
    // cancelled time to appear, so copyClicks staying at 1 means only the earlier single tap
    // counted.
    f.t.RunFor(0.08);
    f.t.Press(at);
    f.t.Release(at);
    f.t.RunFor(1.0);
    EXPECT_EQ(copyDoubles.size(), 1u);
    EXPECT_EQ(copyClicks.size(), 1u) << "the double click cancels its first tap's click";
    EXPECT_EQ(f.clicks.size(), 1u);
    EXPECT_EQ(originalEvents, 1) << "taps on the copy reach only the copy";
}

}  // namespace
