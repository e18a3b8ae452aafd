/*
 * Checks the engine's basic parts: results that carry a value or a failure, events, texture
 * pixels, the frame clocks, the app's frame loop and the draw list. The first tests work on plain
 * objects without an app, while the last two make a TestApp of their own, so no state passes from
 * one test to the next. The draw list test goes furthest: it loads two scenes, builds the list,
 * moves nodes and builds it again to see what drops out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/App.h"
#include "engine/CanvasGroup.h"
#include "engine/DrawList.h"
#include "engine/Event.h"
#include "engine/Image.h"
#include "engine/LineRenderer.h"
#include "engine/Result.h"
#include "engine/ScrollView.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "engine/Texture.h"

using namespace engine;
using enginetest::AddBox;
using enginetest::AddCanvas;

namespace {

// Sample of a function returning a Result: a Failure and a plain int both convert to it on return.
// Text of digits too large for an int makes std::stoi throw instead of giving a Failure.
Result<int> ParsePositive(const std::string& text) {
    // The empty text needs its own test, because find_first_not_of finds nothing in it and it
    // would reach std::stoi, which throws on it.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return Failure("not a number: '" + text + "'");
    }
    return std::stoi(text);
}

}  // namespace

TEST(Result, CarriesAValueOrAnErrorText) {
    auto ok = ParsePositive("42");
    // Stops the test here on a failure, so that the next line does not read a value that is not
    // there.
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 42);
    EXPECT_EQ(ok.Error(), "");
    auto bad = ParsePositive("4x");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.Error(), "not a number: '4x'");
    EXPECT_EQ(bad.ValueOr(-1), -1);
    Result<void> done;
    EXPECT_TRUE(done);
    Result<void> failed = Failure("disk full");
    EXPECT_EQ(failed.Error(), "disk full");
}

// Every way of making a failure, for a value result and a void one: the kind it carries, the text,
// and the kind's name; the old one-argument form keeps meaning "Failed".
TEST(Result, CarriesTheKindOfItsFailure) {
    struct Case {
        Failure Made;
        ErrorKind Kind;
        const char* Name;
    };
    const Case cases[] = {
        {Failure("plain"), ErrorKind::Failed, "Failed"},
        {Failure(ErrorKind::Failed, "said so"), ErrorKind::Failed, "Failed"},
        {Failure(ErrorKind::NotFound, "no device"), ErrorKind::NotFound, "NotFound"},
        {Failure(ErrorKind::Invalid, "size 0x0"), ErrorKind::Invalid, "Invalid"},
        {Failure(ErrorKind::Unavailable, "no plugin"), ErrorKind::Unavailable, "Unavailable"},
        {Failure(ErrorKind::Busy, "held elsewhere"), ErrorKind::Busy, "Busy"},
        {Failure(ErrorKind::Io, "disk full"), ErrorKind::Io, "Io"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Made.Message);
        // The same failure is converted twice, to a result with a value type and to a void one, as
        // the two must keep kind and text alike.
        const Result<std::string> value = c.Made;
        EXPECT_FALSE(value);
        EXPECT_EQ(value.Kind(), c.Kind);
        EXPECT_EQ(value.Error(), c.Made.Message);
        const Result<void> none = c.Made;
        EXPECT_FALSE(none);
        EXPECT_EQ(none.Kind(), c.Kind);
        EXPECT_EQ(none.Error(), c.Made.Message);
        EXPECT_EQ(ErrorKindName(c.Kind), c.Name);
        // Handed on to another caller's result, the failure keeps its kind and text.
        const Result<int> passed = value.Cause();
        EXPECT_EQ(passed.Kind(), c.Kind);
        EXPECT_EQ(passed.Error(), c.Made.Message);
    }
    // A value, or a success, has no failure to tell about.
    const Result<std::string> value = std::string("Failed");
    // The value is itself a string and reads like the name of a kind, yet it must be taken as a
    // success and not as an error text.
    EXPECT_TRUE(value);
    EXPECT_EQ(value.Error(), "");
    EXPECT_TRUE(Result<void>());
}

TEST(Event, ListenersRunInOrderAndMayRemoveThemselves) {
    Event<int> event;
    std::vector<std::string> calls;
    // Captured by reference, because the id is known once AddListener has returned, while the
    // listener that uses it is written before that.
    ListenerId second = 0;
    event.AddListener([&](int v) { calls.push_back("a" + std::to_string(v)); });
    second = event.AddListener([&](int v) {
        calls.push_back("b" + std::to_string(v));
        // Removes the listener that is running at this moment. The call in progress still
        // finishes, which gives b1, and the next Invoke reaches the first listener alone, which
        // gives a2.
        event.RemoveListener(second);
    });
    event.Invoke(1);
    event.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_FALSE(event.RemoveListener(second));
    event.RemoveAllListeners();
    event.Invoke(3);
    EXPECT_EQ(calls.size(), 3u);
}

TEST(Texture, LoadResizeAndVersioning) {
    Texture texture(2, 1);
    // Two pixels by one at 4 bytes each.
    EXPECT_EQ(texture.Pixels().size(), 8u);
    const auto v0 = texture.Version();
    const std::vector<std::uint8_t> red{255, 0, 0, 255, 255, 0, 0, 255};
    ASSERT_TRUE(texture.SetPixels(red));
    EXPECT_GT(texture.Version(), v0);
    const auto v1 = texture.Version();
    // One byte short of the 8 that a 2 by 1 picture needs. The load must fail before it touches
    // pixels or version, and its error states the size it was given.
    const std::vector<std::uint8_t> wrong(7, 0);
    auto failed = texture.LoadPixels(2, 1, wrong);
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.Error().find("7 bytes"), std::string::npos);
    EXPECT_EQ(texture.Version(), v1);  // the old picture is kept
    EXPECT_EQ(texture.Pixels()[0], 255);
    EXPECT_FALSE(texture.SetPixels(wrong));
    texture.Resize(640, 480);
    EXPECT_EQ(texture.Width(), 640);
    EXPECT_EQ(texture.Pixels().size(), 640u * 480u * 4u);
    EXPECT_EQ(texture.Pixels()[0], 0);
    texture.MutablePixels()[3] = 9;
    // Read after the direct write, so the rise checked below comes from Apply alone.
    const auto v2 = texture.Version();
    texture.Apply();
    EXPECT_GT(texture.Version(), v2);
}

TEST(FrameTime, ScaledAppClockAndRealClock) {
    FrameTime time;
    time.BeginFrame(100);  // the first frame starts both clocks at 0
    EXPECT_DOUBLE_EQ(time.Time(), 0);
    time.BeginFrame(100.5);
    EXPECT_DOUBLE_EQ(time.Time(), 0.5);
    EXPECT_FLOAT_EQ(time.DeltaTime(), 0.5f);
    time.SetTimeScale(0);
    // One real second passes at scale 0: app time stays at 0.5 with a delta of 0, while the
    // unscaled delta is 1 and real time reaches 101.5 - 100 = 1.5.
    time.BeginFrame(101.5);
    EXPECT_DOUBLE_EQ(time.Time(), 0.5);
    EXPECT_FLOAT_EQ(time.DeltaTime(), 0);
    EXPECT_FLOAT_EQ(time.UnscaledDeltaTime(), 1);
    EXPECT_DOUBLE_EQ(time.RealTime(), 1.5);
    // A negative scale is cut to 0, so app time cannot run backwards.
    time.SetTimeScale(-3);
    EXPECT_FLOAT_EQ(time.TimeScale(), 0);
    EXPECT_EQ(time.FrameCount(), 3u);
}

TEST(App, FrameOrderDisplaySizeAndPlatformRequests) {
    TestApp app;
    std::vector<std::string> order;
    app->SetPumpCallback([&] { order.push_back("pump"); });
    app->SetRenderCallback([&] { order.push_back("render"); });
    app.Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"pump", "render"}));
    std::vector<Vec2> sizes;
    app->DisplaySizeChanged.AddListener([&](Vec2 s) { sizes.push_back(s); });
    // A TestApp made without a size already has this one.
    app->SetDisplaySize(375, 812);  // unchanged: no notification
    app->SetDisplaySize(812, 375);
    EXPECT_EQ(sizes, std::vector<Vec2>{Vec2(812, 375)});
    EXPECT_FALSE(app->IsPortrait());
    EXPECT_FALSE(app->KeepAwake());
    app->SetKeepAwake(true);
    EXPECT_TRUE(app->KeepAwake());
    app->SetOrientation(OrientationPolicy::AutoRotation);
    EXPECT_EQ(app->Orientation(), OrientationPolicy::AutoRotation);
    EXPECT_EQ(&App::Current(), &app.GetApp());
}

TEST(DrawList, CanvasesInDrawOrderNodesInTreeOrderWithClipAndAlpha) {
    TestApp app;
    app.Scenes().Register("Back", [](Scene& s) {
        // Draw order 5 puts this canvas after the other scene's, although its scene is loaded
        // first; that is why BackImage ends the list with canvas index 1.
        Node& c = AddCanvas(s, 5);
        AddBox(c, "BackImage", {0, 0}, {10, 10});
    });
    app.Scenes().Register("Front", [](Scene& s) {
        Node& c = AddCanvas(s, 0);
        Node& panel = AddBox(c, "Panel", {0, 0}, {100, 100});
        panel.AddChild("Label").AddComponent<Text>("你好");
        // A text without content gives no draw item, so this node is missing from the expected
        // names.
        panel.AddChild("Empty").AddComponent<Text>("");
        Node& viewport = AddBox(c, "Viewport", {0, 200}, {100, 50});
        viewport.AddComponent<ScrollView>();
        Node& row = AddBox(viewport, "Row", {0, 0}, {100, 80});
        row.AddComponent<CanvasGroup>().SetAlpha(0.5f);
        auto& line = c.AddChild("Ray").AddComponent<LineRenderer>();
        line.SetPoints({{0, 0}, {10, 10}});
    });
    app.LoadScene("Back");
    app.LoadScene("Front");
    std::vector<DrawItem> items;
    DrawList::Build(app.GetApp(), items);
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.node->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Panel", "Label", "Viewport", "Row", "Ray", "BackImage"}));
    // Points into the vector, so it must not be read after the second Build below.
    const DrawItem& row = items[3];
    EXPECT_TRUE(row.clipped);
    EXPECT_EQ(row.clip, (Rect{0, 200, 100, 50}));
    EXPECT_FLOAT_EQ(row.alpha, 0.5f);
    // The bottom right corner: the row starts at y 200 and is 80 high. The quad keeps its full
    // size past the viewport's end at 250, and cutting it is left to the clip rectangle.
    EXPECT_EQ(row.quad[2], (Vec2{100, 280}));
    EXPECT_FALSE(items[2].clipped);  // a viewport does not clip itself
    EXPECT_EQ(items[1].kind, DrawItem::Kind::Text);
    EXPECT_EQ(items[4].kind, DrawItem::Kind::Line);
    EXPECT_EQ(items[5].canvasIndex, 1);

    // Scrolled out of its viewport or off the display: not drawn.
    app.Find("Canvas/Viewport/Row")->SetPosition({0, 60});
    // The display is 375 wide, so x 400 is beyond its right edge, and the label goes out of the
    // list together with its panel.
    app.Find("Canvas/Panel")->SetPosition({400, 0});
    // The vector still holds the first list; Build replaces its contents and does not add to them.
    DrawList::Build(app.GetApp(), items);
    names.clear();
    for (const auto& item : items) names.push_back(item.node->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Viewport", "Ray", "BackImage"}));
}
