/*
 * Sends pointers, wheel steps, keys and text into the engine's event system and checks which node
 * gets them and what the controls make of them. Most tests register a scene builder, load the
 * scene and then either ask HitTest what lies under a point or play input through the app. Input
 * given straight to app->Events() is followed by app.Frame() before its effect is checked, whereas
 * helpers such as Tap and Press need no extra frame. Points are display pixels with y growing
 * downwards, and without a CanvasScaler one unit is one pixel.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/EventTrigger.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/TestApp.h"
#include "engine/Text.h"

using namespace engine;
using enginetest::AddBox;
using enginetest::AddCanvas;

namespace {

// Records every pointer event kind it gets, by node name.
struct Recorder : Component {
    // Must be set right after the component is added, because OnPointerEvent uses it without a
    // check. It points to the fixture's vector.
    std::vector<std::string>* log = nullptr;
    // Asks for every kind except Move, so that plain pointer motion does not fill the log between
    // the events the test compares.
    PointerEventMask PointerEvents() const override { return 0xFFFFFFFFu & ~MaskOf(PointerEventKind::Move); }
    void OnPointerEvent(PointerEvent& e) override {
        // Indexed by the numeric value of the event kind, so the order here has to follow the
        // PointerEventKind enumeration; a kind added or moved there needs the same change here.
        static const char* names[] = {"Enter", "Exit", "Down", "Up", "Click", "BeginDrag", "Drag", "EndDrag", "Move", "Scroll"};
        log->push_back(GetNode().Name() + ":" + names[static_cast<int>(e.Kind)]);
    }
};

struct EventFixture : ::testing::Test {
    // Declared before the app and therefore destroyed after it, so recorders in the app's scenes
    // have a live vector for as long as they exist.
    std::vector<std::string> log;
    TestApp app;
    void Frame() { app.Frame(); }
};

}  // namespace

TEST_F(EventFixture, TopmostCanvasByDrawOrderGetsTheHitThenLaterLoadedOnEqualOrder) {
    app.Scenes().Register("Below", [](Scene& s) { AddBox(AddCanvas(s, 0), "BelowBox", {0, 0}, {200, 200}); });
    app.Scenes().Register("Above", [](Scene& s) { AddBox(AddCanvas(s, 0), "AboveBox", {100, 100}, {200, 200}); });
    app.LoadScene("Below");
    app.LoadScene("Above");
    // Turns a miss, which HitTest gives as null, into the name "none", so that hits and misses can
    // be compared in the same way.
    auto hitName = [&](Vec2 p) {
        Node* n = app->Events().HitTest(p);
        return n ? n->Name() : std::string("none");
    };
    EXPECT_EQ(hitName({150, 150}), "AboveBox");  // equal order: later loaded is on top
    EXPECT_EQ(hitName({50, 50}), "BelowBox");
    EXPECT_EQ(hitName({350, 350}), "none");
    // The boxes overlap from 100 to 200 on both axes. A higher draw order now beats the later
    // load, so the same point changes hands.
    app.Scenes().GetSceneByName("Below")->FindRoot("Canvas")->Get<Canvas>().SetDrawOrder(1);
    EXPECT_EQ(hitName({150, 150}), "BelowBox");
    // An inactive canvas takes its boxes out of hit testing: the shared point falls to the other
    // scene, and the point that BelowBox alone covered hits nothing.
    app.Scenes().GetSceneByName("Below")->FindRoot("Canvas")->SetActive(false);
    EXPECT_EQ(hitName({150, 150}), "AboveBox");
    EXPECT_EQ(hitName({50, 50}), "none");
}

TEST_F(EventFixture, WithinACanvasLaterSiblingsAreOnTopAndReorderingChangesIt) {
    app.Scenes().Register("Main", [](Scene& s) {
        Node& c = AddCanvas(s);
        AddBox(c, "First", {0, 0}, {100, 100});
        Node& second = AddBox(c, "Second", {50, 50}, {100, 100});
        // Placed inside Second, so it covers 50 to 70 on the display. The point {60, 60} then lies
        // in all three boxes and {80, 80} only in the two outer ones.
        AddBox(second, "Inner", {0, 0}, {20, 20});
    });
    app.LoadScene("Main");
    EXPECT_EQ(app->Events().HitTest({60, 60})->Name(), "Inner");
    EXPECT_EQ(app->Events().HitTest({80, 80})->Name(), "Second");
    // Index 0 draws Second first and so beneath First. Its child moves down with it, although a
    // child still lies above its own parent.
    app.Find("Canvas/Second")->SetSiblingIndex(0);
    EXPECT_EQ(app->Events().HitTest({80, 80})->Name(), "First");
    // The list runs from the topmost node down, here First, Inner, Second.
    std::vector<Node*> all = app->Events().HitTestAll({60, 60});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->Name(), "First");
    EXPECT_EQ(all[2]->Name(), "Second");
}

TEST_F(EventFixture, HitTestingFollowsRotationScaleAndScrollViewportClipping) {
    app.Scenes().Register("Main", [](Scene& s) {
        Node& c = AddCanvas(s);
        Node& bar = c.AddChild("Bar");
        bar.SetAnchor({0, 0});
        bar.SetPosition({200, 200});
        // The pivot is left at its default and the bar turns about {200, 200}. The point 80 pixels
        // to the right of that lies on the level bar; after the quarter turn the point 80 pixels
        // below does.
        bar.SetSize({200, 20});
        bar.AddComponent<Image>();
        Node& mirrored = AddBox(c, "Mirrored", {0, 400}, {100, 50});
        mirrored.SetPivot({0, 0});
        mirrored.SetScale({-1, 1});  // now covers x -100..0: off screen
        Node& viewport = AddBox(c, "Viewport", {0, 600}, {375, 100});
        auto& scroll = viewport.AddComponent<ScrollView>();
        Node& content = viewport.AddChild("Content");
        // Anchored across the viewport's whole width, so a width of 0 in SetSize means no
        // difference from the viewport, while the height of 400 is taken as it stands.
        content.SetAnchors({0, 0}, {1, 0});
        content.SetPivot({0.5f, 0});
        content.SetSize({0, 400});
        AddBox(content, "Row0", {0, 0}, {375, 100});
        // Covers y 700 to 800 on the display, and the viewport ends at 700.
        AddBox(content, "Row1", {0, 100}, {375, 100});
        scroll.SetContent(&content);
    });
    app.LoadScene("Main");
    EXPECT_EQ(app->Events().HitTest({280, 200})->Name(), "Bar");
    EXPECT_EQ(app->Events().HitTest({200, 280}), nullptr);
    app.Find("Canvas/Bar")->SetRotation(90);
    EXPECT_EQ(app->Events().HitTest({280, 200}), nullptr);
    EXPECT_EQ(app->Events().HitTest({200, 280})->Name(), "Bar");
    EXPECT_EQ(app->Events().HitTest({50, 420}), nullptr);
    // The mirrored box extends to the left of its position, so at x 100 it covers 0 to 100 and the
    // point that missed before now hits.
    app.Find("Canvas/Mirrored")->SetPosition({100, 400});
    EXPECT_EQ(app->Events().HitTest({50, 420})->Name(), "Mirrored");
    // Row1 lies below the viewport's bottom edge: clipped away.
    EXPECT_EQ(app->Events().HitTest({100, 650})->Name(), "Row0");
    EXPECT_EQ(app->Events().HitTest({100, 750}), nullptr);
}

TEST_F(EventFixture, HitTestingFollowsCanvasScale) {
    // A second app with a larger display; the fixture's own app takes no part in this test.
    TestApp big(1080, 2340);
    big.Scenes().Register("Main", [](Scene& s) {
        Node& c = AddCanvas(s);
        c.AddComponent<CanvasScaler>();
        AddBox(c, "Box", {100, 100}, {50, 50});
    });
    big.LoadScene("Main");
    // The width gives 1080 / 375 = 2.88. The height would give 2340 / 812, about 2.8818, which the
    // tolerance tells apart.
    EXPECT_NEAR(big.Find("Canvas")->Get<Canvas>().ScaleFactor(), 2.88f, 1e-4);
    // The box spans 100 to 150 units and its middle, 125, is at pixel 360. Pixel 125 is only about
    // unit 43, which is why the next check misses.
    EXPECT_EQ(big->Events().HitTest({125 * 2.88f, 125 * 2.88f})->Name(), "Box");
    EXPECT_EQ(big->Events().HitTest({125, 125}), nullptr);
}

TEST_F(EventFixture, ClickNeedsDownAndUpOnTheSameHandlerAndBubblesFromChildren) {
    int clicks = 0;
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& c = AddCanvas(s);
        Node& button = AddBox(c, "Button", {0, 0}, {100, 50});
        button.AddComponent<Button>().OnClick.AddListener([&] { ++clicks; });
        // Has no handler of its own, so a tap on it is passed up to the button it sits in.
        Node& icon = AddBox(button, "Icon", {10, 10}, {20, 20});
        icon.AddChild("Label").AddComponent<Text>("OK");
        AddBox(c, "Elsewhere", {0, 200}, {100, 50});
    });
    app.LoadScene("Main");
    app.Tap({50, 25});
    app.Tap({15, 15});  // on the icon, a child of the button
    EXPECT_EQ(clicks, 2);
    // Down goes to the button and up comes over Elsewhere, so the two have no handler in common
    // and no click is made.
    app.Press({50, 25});
    app.Release({50, 225});  // released elsewhere
    EXPECT_EQ(clicks, 2);
    app.Find("Canvas/Button")->Get<Button>().SetInteractable(false);
    app.Tap({50, 25});
    EXPECT_EQ(clicks, 2);
    app.Find("Canvas/Button")->Get<Button>().SetInteractable(true);
    // The button can be used again, but with no listener left the tap must pass without any effect
    // on the count.
    app.Find("Canvas/Button")->Get<Button>().OnClick.RemoveAllListeners();
    app.Tap({50, 25});
    EXPECT_EQ(clicks, 2);
}

TEST_F(EventFixture, DragFromAButtonInsideAScrollListScrollsAndDoesNotClick) {
    int clicks = 0;
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& c = AddCanvas(s);
        Node& viewport = AddBox(c, "Viewport", {0, 0}, {375, 300});
        auto& scroll = viewport.AddComponent<ScrollView>();
        Node& content = viewport.AddChild("Content");
        content.SetAnchors({0, 0}, {1, 0});
        content.SetPivot({0.5f, 0});
        content.SetSize({0, 1000});
        scroll.SetContent(&content);
        AddBox(content, "Row", {0, 0}, {375, 100}).AddComponent<Button>().OnClick.AddListener([&] { ++clicks; });
    });
    app.LoadScene("Main");
    auto& scroll = app.Find("Canvas/Viewport")->Get<ScrollView>();
    std::vector<bool> dragging;
    // Records the flag from inside the callbacks: it is already true when the drag is announced
    // and already false when its end is.
    scroll.OnBeginDrag.AddListener([&] { dragging.push_back(scroll.Dragging()); });
    scroll.OnEndDrag.AddListener([&] { dragging.push_back(scroll.Dragging()); });
    app.Press({100, 80});
    app.Move({100, 75});  // below the threshold: no drag yet
    EXPECT_FALSE(scroll.Dragging());
    // Now 40 pixels from the press, which is past the threshold. The drag starts here, so the
    // content has not moved yet and the next 20 pixels move it by exactly 20.
    app.Move({100, 40});
    EXPECT_TRUE(scroll.Dragging());
    app.Move({100, 20});
    // The content follows the finger from where the drag began (y 40), without a jump.
    EXPECT_NEAR(app.Find("Canvas/Viewport/Content")->Position().y, -20, 1e-3);
    app.Release({100, 20});
    EXPECT_FALSE(scroll.Dragging());
    EXPECT_EQ(dragging, (std::vector<bool>{true, false}));
    EXPECT_EQ(clicks, 0);
    // Position 1 is the top of the list, and scrolling down lowers it.
    EXPECT_LT(scroll.VerticalNormalizedPosition(), 1.0f);
    // Shows that the suppressed click does not stick: the row still lies under this point, and a
    // plain tap on it counts.
    app.Tap({100, 30});
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventFixture, ElasticPullPastTheTopSpringsBack) {
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& c = AddCanvas(s);
        Node& viewport = AddBox(c, "Viewport", {0, 0}, {375, 300});
        auto& scroll = viewport.AddComponent<ScrollView>();
        Node& content = viewport.AddChild("Content");
        content.SetAnchors({0, 0}, {1, 0});
        content.SetPivot({0.5f, 0});
        content.SetSize({0, 1000});
        scroll.SetContent(&content);
    });
    app.LoadScene("Main");
    auto& scroll = app.Find("Canvas/Viewport")->Get<ScrollView>();
    Node* content = app.Find("Canvas/Viewport/Content");
    app.Press({100, 50});
    // The list is at its top, so a finger moving down pulls the content past its end, to a
    // positive y and a normalized position above 1.
    app.Move({100, 150});
    app.Move({100, 250});
    // Taken while the finger is still down, before the spring starts to bring the content back.
    const float pulled = content->Position().y;
    EXPECT_GT(pulled, 0);
    EXPECT_LT(pulled, 200);  // rubber band: less than the finger moved
    EXPECT_GT(scroll.VerticalNormalizedPosition(), 1.0f);
    app.Release({100, 250});
    app.RunFor(2);
    EXPECT_NEAR(content->Position().y, 0, 0.5);
}

TEST_F(EventFixture, FlingKeepsScrollingAfterReleaseWheelAndNormalizedPosition) {
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& c = AddCanvas(s);
        Node& viewport = AddBox(c, "Viewport", {0, 0}, {375, 300});
        auto& scroll = viewport.AddComponent<ScrollView>();
        Node& content = viewport.AddChild("Content");
        content.SetAnchors({0, 0}, {1, 0});
        content.SetPivot({0.5f, 0});
        // Leaves 1300 - 300 = 1000 units hidden, so the content's y runs from 0 at the top to
        // -1000 at the bottom.
        content.SetSize({0, 1300});
        scroll.SetContent(&content);
    });
    app.LoadScene("Main");
    auto& scroll = app.Find("Canvas/Viewport")->Get<ScrollView>();
    Node* content = app.Find("Canvas/Viewport/Content");
    EXPECT_FLOAT_EQ(scroll.VerticalNormalizedPosition(), 1);
    app.Press({100, 250});
    // Seven quick steps of 20 pixels upwards, which give the list a speed to carry on with once
    // the finger is lifted.
    for (int y = 230; y >= 110; y -= 20) app.Move({100, static_cast<float>(y)});
    const float atRelease = content->Position().y;
    app.Release({100, 110});
    EXPECT_LT(scroll.Velocity().y, 0);
    app.RunFor(0.5);
    EXPECT_LT(content->Position().y, atRelease - 50);  // inertia carried it on
    // Long enough for the fling to die out, so that the speed is exactly 0 and nothing disturbs
    // the positions set below.
    app.RunFor(5);
    EXPECT_FLOAT_EQ(scroll.Velocity().y, 0);
    const float rest = content->Position().y;
    EXPECT_GE(rest, -1000.01f);  // never past the bottom end once settled

    scroll.SetVerticalNormalizedPosition(0);  // bottom: 1300 - 300 hidden above
    EXPECT_NEAR(content->Position().y, -1000, 1e-2);
    scroll.SetVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(content->Position().y, -500, 1e-2);
    EXPECT_NEAR(scroll.VerticalNormalizedPosition(), 0.5f, 1e-4);
    app->Events().Scroll({100, 100}, {0, 2});  // wheel away from the user: back towards the top
    app.Frame();
    // Two wheel steps move the content by twice the sensitivity, counted from -500.
    EXPECT_NEAR(content->Position().y, -500 + 2 * scroll.ScrollSensitivity(), 1e-2);
    app->Events().Scroll({100, 100}, {0, 100});
    app.Frame();
    EXPECT_NEAR(content->Position().y, 0, 1e-2);  // the wheel stops at the end
}

TEST_F(EventFixture, EnterExitDownUpAndTouchSemantics) {
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& c = AddCanvas(s);
        AddBox(c, "A", {0, 0}, {100, 100}).AddComponent<Recorder>().log = &log;
        AddBox(c, "B", {200, 0}, {100, 100}).AddComponent<Recorder>().log = &log;
    });
    app.LoadScene("Main");
    // Moves without a press: the pointer hovers, and leaving one box is reported before entering
    // the other.
    app.Move({50, 50});
    app.Move({250, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"A:Enter", "A:Exit", "B:Enter"}));
    log.clear();
    // The pointer is already over B from the hover, so the log starts with Down and no second
    // Enter comes.
    app.Press({250, 50});
    EXPECT_EQ(app->Events().TouchCount(), 1);
    app.Release({250, 50});
    // A lifted touch leaves: Exit after the click.
    EXPECT_EQ(log, (std::vector<std::string>{"B:Down", "B:Up", "B:Click", "B:Exit"}));
    EXPECT_EQ(app->Events().TouchCount(), 0);
}

TEST_F(EventFixture, TwoFingersAreCountedWithTheirPositions) {
    app.Scenes().Register("Main", [&](Scene& s) { AddBox(AddCanvas(s), "Area", {0, 0}, {375, 812}); });
    app.LoadScene("Main");
    app->Events().PointerDown(1, {100, 100});
    app->Events().PointerDown(2, {200, 300});
    app.Frame();
    ASSERT_EQ(app->Events().TouchCount(), 2);
    // The delta covers this frame's motion: from {200, 300} to {220, 310} is {20, 10}.
    app->Events().PointerMove(2, {220, 310});
    app.Frame();
    EXPECT_EQ(app->Events().Touches()[1].PointerId, 2);
    EXPECT_EQ(app->Events().Touches()[1].Position, (Vec2{220, 310}));
    EXPECT_EQ(app->Events().Touches()[1].DeltaThisFrame, (Vec2{20, 10}));
    // The remaining finger moves up to index 0 but keeps its id, so a finger has to be followed by
    // PointerId and not by its place in the list.
    app->Events().PointerUp(1, {100, 100});
    app.Frame();
    ASSERT_EQ(app->Events().TouchCount(), 1);
    EXPECT_EQ(app->Events().Touches()[0].PointerId, 2);
}

TEST_F(EventFixture, DragEventsGoToTheDragHandlerWithThresholdAndEventTrigger) {
    std::vector<Vec2> deltas;
    int begins = 0, ends = 0, downs = 0;
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& handle = AddBox(AddCanvas(s), "Handle", {100, 100}, {50, 50});
        auto& trigger = handle.AddComponent<EventTrigger>();
        trigger.AddListener(PointerEventKind::BeginDrag, [&](PointerEvent&) { ++begins; });
        trigger.AddListener(PointerEventKind::Drag, [&](PointerEvent& e) { deltas.push_back(e.Delta); });
        trigger.AddListener(PointerEventKind::EndDrag, [&](PointerEvent&) { ++ends; });
        trigger.AddListener(PointerEventKind::Down, [&](PointerEvent&) { ++downs; });
    });
    app.LoadScene("Main");
    // Five steps of 10 pixels each, so each Drag event carries a delta of {0, 10}.
    app.Drag({120, 120}, {120, 170}, 5);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    ASSERT_EQ(deltas.size(), 5u);  // the first 10-pixel step reaches the threshold and drags at once
    EXPECT_EQ(deltas.back(), (Vec2{0, 10}));
    // The same 50 pixel drag now stays below the threshold, so no second BeginDrag arrives.
    app->Events().SetDragThreshold(100);
    app.Drag({120, 120}, {120, 170}, 5);
    EXPECT_EQ(begins, 1);
}

TEST_F(EventFixture, TapTriggerInsideAScrollListLeavesTheDragToTheList) {
    int taps = 0;
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& c = AddCanvas(s);
        Node& viewport = AddBox(c, "Viewport", {0, 0}, {375, 300});
        auto& scroll = viewport.AddComponent<ScrollView>();
        Node& content = viewport.AddChild("Content");
        content.SetAnchors({0, 0}, {1, 0});
        content.SetPivot({0.5f, 0});
        content.SetSize({0, 1000});
        scroll.SetContent(&content);
        // Listens for Click alone, so the drag is free to pass to the scroll view above it; a
        // trigger with drag listeners would take it, as in the test before.
        AddBox(content, "Card", {0, 0}, {375, 200}).AddComponent<EventTrigger>().AddListener(
            PointerEventKind::Click, [&](PointerEvent&) { ++taps; });
    });
    app.LoadScene("Main");
    app.Drag({100, 150}, {100, 50}, 5);
    EXPECT_LT(app.Find("Canvas/Viewport/Content")->Position().y, -50);
    // The finger is lifted over the same card, which moved along with it, so it is the drag that
    // cancels the click and not the place of release.
    EXPECT_EQ(taps, 0);
    app.Tap({100, 20});  // the card's top part is still in view
    EXPECT_EQ(taps, 1);
}

TEST_F(EventFixture, CanvasGroupThatDoesNotBlockLetsPointersThrough) {
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& c = AddCanvas(s);
        AddBox(c, "Under", {0, 0}, {100, 100});
        // Same rectangle as Under and a later sibling, so it would take each hit if its group did
        // not let pointers through.
        Node& overlay = AddBox(c, "Overlay", {0, 0}, {100, 100});
        overlay.AddComponent<CanvasGroup>().SetBlocksRaycasts(false);
    });
    app.LoadScene("Main");
    EXPECT_EQ(app->Events().HitTest({50, 50})->Name(), "Under");
    app.Find("Canvas/Overlay")->Get<CanvasGroup>().SetBlocksRaycasts(true);
    EXPECT_EQ(app->Events().HitTest({50, 50})->Name(), "Overlay");
}

TEST_F(EventFixture, ThrowingClickHandlerIsLoggedAndInputGoesOn) {
    // Must exist before the clicks, since it collects log lines from its construction on, and it
    // gives up the log sink when the test ends.
    enginetest::LogCapture capture;
    int second = 0;
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& c = AddCanvas(s);
        AddBox(c, "Bad", {0, 0}, {100, 100}).AddComponent<Button>().OnClick.AddListener([] {
            throw std::runtime_error("no network");
        });
        AddBox(c, "Good", {200, 0}, {100, 100}).AddComponent<Button>().OnClick.AddListener([&] { ++second; });
    });
    app.LoadScene("Main");
    // Both clicks are sent ahead of a single frame, so the second has to get through right behind
    // the one whose listener throws.
    app->Events().PointerDown(0, {50, 50});
    app->Events().PointerUp(0, {50, 50});
    app->Events().PointerDown(0, {250, 50});
    app->Events().PointerUp(0, {250, 50});
    app.Frame();
    EXPECT_EQ(second, 1);
    // The log has to tell both where it happened, by the node's path, and why, by the exception's
    // text.
    EXPECT_TRUE(capture.Contains("Canvas/Bad"));
    EXPECT_TRUE(capture.Contains("no network"));
}

TEST_F(EventFixture, BackKeyIsSeenForOneFrame) {
    int backs = 0;
    app->Events().OnBack.AddListener([&] { ++backs; });
    app.PressBack();
    EXPECT_TRUE(app->Events().BackPressedThisFrame());
    // The flag is true for the frame that took the key and is cleared by the next one; the
    // listener has still been called once.
    app.Frame();
    EXPECT_FALSE(app->Events().BackPressedThisFrame());
    EXPECT_EQ(backs, 1);
}

TEST_F(EventFixture, InputFieldTakesFocusTextCompositionBackspaceAndSubmit) {
    app.Scenes().Register("Main", [&](Scene& s) {
        Node& c = AddCanvas(s);
        Node& fieldNode = AddBox(c, "Field", {0, 0}, {300, 40});
        auto& field = fieldNode.AddComponent<InputField>();
        Node& label = fieldNode.AddChild("Text");
        field.SetTextComponent(&label.AddComponent<Text>());
        Node& placeholder = fieldNode.AddChild("Placeholder");
        placeholder.AddComponent<Text>("说点什么");
        field.SetPlaceholder(&placeholder);
        // Counts characters and not bytes: a Chinese character takes three bytes in UTF-8 but uses
        // up one of the five.
        field.SetCharacterLimit(5);
        AddBox(c, "Outside", {0, 100}, {300, 40});
    });
    app.LoadScene("Main");
    auto& field = app.Find("Canvas/Field")->Get<InputField>();
    std::vector<std::string> changes, submits, ends;
    field.OnValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    field.OnSubmit.AddListener([&](const std::string& t) { submits.push_back(t); });
    field.OnEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
    app->Events().TextInput("ignored");  // not focused yet
    app.Frame();
    EXPECT_EQ(field.GetText(), "");
    app.Tap({100, 20});
    ASSERT_TRUE(field.IsFocused());
    EXPECT_EQ(app->Events().FocusedInputField(), &field);
    // Text still being composed in an input method is shown in the label and hides the
    // placeholder, though it has not been committed yet.
    app->Events().TextComposition("ni", 2);
    app.Frame();
    EXPECT_EQ(app.Find("Canvas/Field/Text")->Get<Text>().Content(), "ni");
    EXPECT_FALSE(app.Find("Canvas/Field/Placeholder")->ActiveSelf());
    // The committed text takes the place of the composition, which is empty afterwards, so "ni"
    // leaves no trace in the value.
    app->Events().TextInput("你好");
    app.Frame();
    EXPECT_EQ(field.GetText(), "你好");
    EXPECT_EQ(field.Composition(), "");
    app->Events().KeyDown(Key::Backspace);  // removes one whole character
    app.Frame();
    EXPECT_EQ(field.GetText(), "你");
    // One character is there already, so four of the seven fit and the rest is dropped.
    app->Events().TextInput("abcdefg");  // limited to 5 characters in all
    app.Frame();
    EXPECT_EQ(field.GetText(), "你abcd");
    // The cursor goes from the end to between c and d, so Backspace removes the c. Both keys
    // arrive in one frame and must be applied in order.
    app->Events().KeyDown(Key::Left);
    app->Events().KeyDown(Key::Backspace);
    app.Frame();
    EXPECT_EQ(field.GetText(), "你abd");
    // Enter sends the text, takes the focus away and ends the edit, so OnSubmit and OnEndEdit have
    // each been called once.
    app->Events().KeyDown(Key::Enter);
    app.Frame();
    EXPECT_EQ(submits, std::vector<std::string>{"你abd"});
    EXPECT_FALSE(field.IsFocused());
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(changes.back(), "你abd");
    // Focus is taken again so that the other way of ending an edit can be checked; it brings the
    // second OnEndEdit.
    app.Tap({100, 20});
    EXPECT_TRUE(field.IsFocused());
    app.Tap({100, 120});  // a press elsewhere ends the edit
    EXPECT_FALSE(field.IsFocused());
    EXPECT_EQ(ends.size(), 2u);
}
