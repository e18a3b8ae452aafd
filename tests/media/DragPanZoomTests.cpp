// The divider handle's drag reports, panning and two-finger (and Ctrl+wheel) zoom of a video
// display, and the scroll list's drag flag, in a headless app.

#include <gtest/gtest.h>

#include <vector>

#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/EventSystem.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "media/Draggable.h"
#include "media/MoveController.h"
#include "media/MyScrollView.h"
#include "media/ScaleByTwoFinger.h"
#include "platform/VideoDisplay.h"

namespace {

using platform::VideoScaleMode;

// ---------------------------------------------------------------------------------------------
// Divider handle

struct DividerFixture {
    // A display of twice the reference resolution: half a reference unit per pixel.
    engine::TestApp t{750, 1624};
    // Set by the scene builder, which has run once LoadScene returns; the component belongs to a
    // node of the scene, so the pointer is valid only while that scene lives.
    media::Draggable* handle = nullptr;
    std::vector<engine::Vec2> dragged, ended;

    DividerFixture() {
        t.Scenes().Register("Divider", [this](engine::Scene& scene) {
            engine::Node& canvas = scene.CreateRoot("Canvas");
            canvas.AddComponent<engine::Canvas>();
            canvas.AddComponent<engine::CanvasScaler>().SetReferenceResolution({375, 812});
            engine::Node& divider = canvas.AddChild("Divider");
            divider.SetSize({375, 40});
            divider.AddComponent<engine::Image>();
            handle = &divider.AddComponent<media::Draggable>();
        });
        t.LoadScene("Divider");
        // The listeners can be added only now, because handle is null until the scene has been
        // built.
        handle->OnDragged.AddListener([this](engine::Vec2 d) { dragged.push_back(d); });
        handle->OnDraggEnd.AddListener([this](engine::Vec2 d) { ended.push_back(d); });
    }
    engine::Node& Node() { return handle->GetNode(); }
};

TEST(Draggable, ReportsMovesInReferenceUnitsAndHidesAtTheEnd) {
    DividerFixture f;
    EXPECT_FLOAT_EQ(f.handle->scaleFactor, 0.5f);
    const engine::Vec2 from = f.t.CenterOf(f.Node());
    // The drag covers 100 pixels in 5 steps of 20, and at a factor of 0.5 each step should arrive
    // as 10 units.
    f.t.Drag(from, from + engine::Vec2{0, 100}, 5);
    ASSERT_FALSE(f.dragged.empty());
    float total = 0;
    for (const auto d : f.dragged) {
        EXPECT_FLOAT_EQ(d.x, 0);
        EXPECT_FLOAT_EQ(d.y, 10) << "each 20-pixel step is 10 reference units";
        total += d.y;
    }
    // All five steps would give 50 units; the bound of 40 lets one step go unreported, such as a
    // first move that only starts the drag.
    EXPECT_GE(total, 40);
    ASSERT_EQ(f.ended.size(), 1u);
    EXPECT_FALSE(f.handle->isTherePendingDrag);
    EXPECT_FALSE(f.Node().ActiveSelf()) << "the handle hides itself at the drag's end";
}

TEST(Draggable, TryHideKeepsTheHandleDuringADrag) {
    DividerFixture f;
    const engine::Vec2 from = f.t.CenterOf(f.Node());
    f.t.Press(from);
    f.t.Move(from + engine::Vec2{0, 30});
    f.t.Move(from + engine::Vec2{0, 60});
    ASSERT_TRUE(f.handle->isTherePendingDrag);
    // TryHide must leave the node active while isTherePendingDrag is set; hiding then falls to the
    // release, which deactivates the node.
    f.handle->TryHide();
    EXPECT_TRUE(f.Node().ActiveSelf());
    f.t.Release(from + engine::Vec2{0, 60});
    EXPECT_FALSE(f.Node().ActiveSelf());

    f.Node().SetActive(true);
    f.t.Frame();
    f.handle->TryHide();
    EXPECT_FALSE(f.Node().ActiveSelf()) << "without a drag TryHide hides";
}

// ---------------------------------------------------------------------------------------------
// Panning and zooming a cropped video

struct VideoFixture {
    engine::TestApp t{375, 812};
    platform::VideoDisplay* display = nullptr;
    media::MoveController* mover = nullptr;
    media::ScaleByTwoFinger* zoom = nullptr;
    std::shared_ptr<engine::Texture> picture = engine::Texture::Create(1920, 1080);

    VideoFixture() {
        t.Scenes().Register("Video", [this](engine::Scene& scene) {
            engine::Node& canvas = scene.CreateRoot("Canvas");
            canvas.AddComponent<engine::Canvas>();
            engine::Node& container = canvas.AddChild("VideoImageContainer");
            container.SetSize({375, 406.25f});
            engine::Node& node = container.AddChild("Display");
            node.StretchToParent();
            display = &node.AddComponent<platform::VideoDisplay>();
            display->SetSource(picture);
            mover = &node.AddComponent<media::MoveController>();
            // The zoom sits on the canvas rather than on the display's node, so it must be told
            // its target, whereas the mover shares the display's node.
            zoom = &canvas.AddComponent<media::ScaleByTwoFinger>();
            zoom->target = display;
        });
        t.LoadScene("Video");
    }
    engine::Rect Window() const { return display->TextureRect(); }
    engine::Vec2 Center() { return t.CenterOf(display->GetNode()); }
    void Pan(engine::Vec2 by) {
        const engine::Vec2 from = Center();
        t.Press(from);
        for (int i = 1; i <= 10; ++i) t.Move(from + by * (i / 10.0f));
        t.Release(from + by);
    }
    // Two fingers go down `startGap` pixels apart, spread to `gap`, and stay there for `frames`.
    void Pinch(float startGap, float gap, int frames) {
        const engine::Vec2 c = Center();
        t.Press(c - engine::Vec2{startGap / 2, 0}, 0);
        t.Press(c + engine::Vec2{startGap / 2, 0}, 1);
        // The fingers move one after the other, so from 100 to 110 the gap is briefly 105 before
        // it reaches its final value.
        t.Move(c - engine::Vec2{gap / 2, 0}, 0);
        t.Move(c + engine::Vec2{gap / 2, 0}, 1);
        t.Frames(frames);
        t.Release(c - engine::Vec2{gap / 2, 0}, 0);
        t.Release(c + engine::Vec2{gap / 2, 0}, 1);
    }
};

TEST(MoveController, OverflowLimitsOfAWideVideoInAPortraitContainer) {
    // The height of 406.25 is filled exactly, giving a picture width of 406.25 x 1920 / 1080 =
    // 722.2. That is 347.2 more than 375, or 173.6 on each side, and 173.6 / 375 = 0.463 is the
    // limit in window units; vertically nothing is left over.
    const auto limits = media::MoveController::OverflowLimits({375, 406.25f}, {1920, 1080}, {0, 0, 1, 1});
    EXPECT_NEAR(limits.X.x, -0.463, 1e-3);
    EXPECT_NEAR(limits.X.y, 0.463, 1e-3);
    EXPECT_NEAR(limits.Y.x, 0, 1e-6);
    EXPECT_NEAR(limits.Y.y, 0, 1e-6);
    // A zoomed window (width 0.5) may move further on the far side.
    const auto zoomed = media::MoveController::OverflowLimits({375, 406.25f}, {1920, 1080}, {0.25f, 0.25f, 0.5f, 0.5f});
    // The far limits grow by 1 minus the window's size: 0.463 + 0.5 = 0.963 across and 0 + 0.5 =
    // 0.5 down.
    EXPECT_NEAR(zoomed.X.y, 0.963, 1e-3);
    EXPECT_NEAR(zoomed.Y.y, 0.5, 1e-6);
}

TEST(MoveController, ThePictureFollowsTheFingerWithinTheOverflow) {
    VideoFixture f;
    // One hundred pixels moving the window by -0.1 means a default speed of 0.001 per pixel.
    f.Pan({100, 0});
    EXPECT_NEAR(f.Window().x, -0.1, 1e-4) << "finger right: window left by speed x pixels";
    EXPECT_NEAR(f.Window().y, 0, 1e-6) << "no vertical overflow: y stays";
    // Faster panning reaches the ends within the element (leaving it ends the move).
    f.mover->speed = 0.01f;
    // At 0.01 per pixel, 100 pixels ask for -1.0, far past the limit of -0.463; the way back asks
    // for +1.5, enough to cross the whole range of 0.926 and be clamped at the other end.
    f.Pan({100, 0});
    EXPECT_NEAR(f.Window().x, -0.463, 1e-3) << "clamped at the picture's left edge";
    f.Pan({-150, 0});
    EXPECT_NEAR(f.Window().x, 0.463, 1e-3) << "clamped at the right edge";
    EXPECT_FLOAT_EQ(f.Window().width, 1);

    // Hovering after the release does not pan (the lift ended the move).
    const auto before = f.Window();
    f.t.Move(f.Center() + engine::Vec2{50, 0});
    EXPECT_EQ(f.Window(), before);
}

TEST(ScaleByTwoFinger, SpreadFingersZoomInAtARateWithinTheLimits) {
    VideoFixture f;
    // Held at their start distance: nothing changes (not even a re-centring).
    f.display->SetTextureRect({-0.2f, 0, 1, 1});
    // The window starts off centre at x = -0.2, so a re-centring would show up as x = 0 even
    // though the width is unchanged.
    f.Pinch(100, 100, 10);
    EXPECT_EQ(f.Window(), (engine::Rect{-0.2f, 0, 1, 1}));

    // Spread to 110 %: every frame shrinks the window by 0.1, centred.
    f.Pinch(100, 110, 2);
    EXPECT_LT(f.Window().width, 1);
    EXPECT_NEAR(f.Window().x, (1 - f.Window().width) / 2, 1e-5) << "the zoom re-centres the window";
    EXPECT_FLOAT_EQ(f.Window().x, f.Window().y);

    // Held long: the window stops above min and never reaches it.
    f.Pinch(100, 110, 60);
    EXPECT_GT(f.Window().width, f.zoom->min);
    // Each frame takes the finger ratio minus one, 110 / 100 - 1 = 0.1, and a step that would
    // reach min is dropped, so the width comes to rest at most one step above min; 1e-4 absorbs
    // float rounding.
    EXPECT_LT(f.Window().width, f.zoom->min + 0.1f + 1e-4f);
    const float smallest = f.Window().width;

    // Pinching in grows it again, up to below max.
    f.Pinch(100, 90, 3);
    EXPECT_GT(f.Window().width, smallest);
    // Halving the gap gives a step of -0.5 per frame, so the window stops growing within 0.5 below
    // max.
    f.Pinch(100, 50, 60);
    EXPECT_LT(f.Window().width, f.zoom->max);
    EXPECT_GT(f.Window().width, f.zoom->max - 0.5f - 1e-4f);
}

TEST(ScaleByTwoFinger, TwoFingersDoNotPan) {
    VideoFixture f;
    // With the zoom off, a change of the window could come only from the mover.
    f.zoom->SetEnabled(false);
    const engine::Vec2 c = f.Center();
    f.t.Press(c, 0);
    f.t.Press(c + engine::Vec2{40, 0}, 1);
    // Both fingers travel 100 pixels the same way, which as a one-finger pan would have moved the
    // window by -0.1.
    f.t.Move(c + engine::Vec2{100, 0}, 0);
    f.t.Move(c + engine::Vec2{140, 0}, 1);
    EXPECT_EQ(f.Window(), (engine::Rect{0, 0, 1, 1}));
}

TEST(VideoGestures, ScaleToFitBlocksPanAndZoom) {
    VideoFixture f;
    f.display->SetScaleMode(VideoScaleMode::ScaleToFit);
    f.Pan({200, 0});
    f.Pinch(100, 150, 10);
    media::ScaleByTwoFinger::SetWheelModifierQuery([] { return true; });
    f.t.Events().Scroll(f.Center(), {0, 3});
    f.t.Frame();
    // The query is static and outlives the test, so it is cleared before the next test can meet
    // it.
    media::ScaleByTwoFinger::SetWheelModifierQuery({});
    EXPECT_EQ(f.Window(), (engine::Rect{0, 0, 1, 1}));
}

TEST(ScaleByTwoFinger, CtrlWheelZoomsLikeAPinch) {
    VideoFixture f;
    // The wheel alone does nothing.
    f.t.Events().Scroll(f.Center(), {0, 2});
    f.t.Frame();
    EXPECT_EQ(f.Window(), (engine::Rect{0, 0, 1, 1}));

    bool ctrl = true;
    // The lambda refers to the local ctrl, so it must be removed before the test returns; EXPECT
    // failures do not leave the function early, which lets the last line do so.
    media::ScaleByTwoFinger::SetWheelModifierQuery([&] { return ctrl; });
    f.t.Events().Scroll(f.Center(), {0, 2});
    f.t.Frame();
    // Two notches shrink the window by two wheel steps, and half of that appears on each side, so
    // x equals one step.
    EXPECT_NEAR(f.Window().width, 1 - 2 * f.zoom->wheelStep, 1e-5);
    EXPECT_NEAR(f.Window().x, f.zoom->wheelStep, 1e-5);
    for (int i = 0; i < 40; ++i) {
        f.t.Events().Scroll(f.Center(), {0, 1});
        f.t.Frame();
    }
    EXPECT_GT(f.Window().width, f.zoom->min) << "the limits hold for the wheel too";
    f.t.Events().Scroll(f.Center(), {0, -1});
    f.t.Frame();
    // The width was above min before this notch back, so one step outwards must land above min +
    // wheelStep, less the float tolerance.
    EXPECT_GT(f.Window().width, f.zoom->min + f.zoom->wheelStep - 1e-4f) << "zooming out still works at the limit";
    media::ScaleByTwoFinger::SetWheelModifierQuery({});
}

TEST(ScaleByTwoFinger, ZoomStepLimits) {
    using media::ScaleByTwoFinger;
    // A centred window: (1 - 0.3) / 2 = 0.35. The first step of 0.05 would land exactly on min,
    // 0.25, and landing on it already counts as reaching it, so start comes back unchanged.
    const engine::Rect start{0.35f, 0.35f, 0.3f, 0.3f};
    // A step that would reach min is skipped; growing is allowed; without limits anything goes.
    EXPECT_EQ(ScaleByTwoFinger::ZoomStep(start, 0.05f, true, 0.25f, 1), start);
    EXPECT_NEAR(ScaleByTwoFinger::ZoomStep(start, -0.1f, true, 0.25f, 1).width, 0.4f, 1e-6);
    EXPECT_NEAR(ScaleByTwoFinger::ZoomStep(start, 0.05f, false, 0.25f, 1).width, 0.25f, 1e-6);
    // Already at full size, 1 + 0.01 would pass max, so the window stays as it is.
    EXPECT_EQ(ScaleByTwoFinger::ZoomStep({0, 0, 1, 1}, -0.01f, true, 0.25f, 1), (engine::Rect{0, 0, 1, 1}));
}

// ---------------------------------------------------------------------------------------------
// Scroll list drag flag

TEST(MyScrollView, DraggingIsTrueOnlyBetweenDragBeginAndEnd) {
    engine::TestApp t;
    media::MyScrollView* list = nullptr;
    t.Scenes().Register("List", [&](engine::Scene& scene) {
        engine::Node& canvas = scene.CreateRoot("Canvas");
        canvas.AddComponent<engine::Canvas>();
        engine::Node& view = canvas.AddChild("List");
        view.SetSize({300, 400});
        view.AddComponent<engine::Image>();
        engine::Node& content = view.AddChild("Content");
        content.SetSize({300, 1200});
        list = &view.AddComponent<media::MyScrollView>();
        list->SetContent(&content);
    });
    t.LoadScene("List");
    const engine::Vec2 c = t.CenterOf("Canvas/List");
    t.Press(c);
    EXPECT_FALSE(list->Dragging());
    t.Move(c + engine::Vec2{0, -40});
    t.Move(c + engine::Vec2{0, -80});
    EXPECT_TRUE(list->Dragging());
    const float during = list->Content()->Position().y;
    t.Release(c + engine::Vec2{0, -80});
    EXPECT_FALSE(list->Dragging());
    EXPECT_NE(during, 0) << "the standard scrolling still runs";
}

TEST(MyScrollView, DraggingFollowsADragThatANestedListHandsOnDirectly) {
    // A strip inside the list takes the pointer events and hands the drag to the list by calling
    // its handlers; the pull-to-refresh control must still see the list dragged.
    engine::TestApp t;
    media::MyScrollView* list = nullptr;
    t.Scenes().Register("List", [&](engine::Scene& scene) {
        engine::Node& canvas = scene.CreateRoot("Canvas");
        canvas.AddComponent<engine::Canvas>();
        engine::Node& view = canvas.AddChild("List");
        view.SetSize({300, 400});
        engine::Node& content = view.AddChild("Content");
        content.SetSize({300, 1200});
        list = &view.AddComponent<media::MyScrollView>();
        list->SetContent(&content);
    });
    t.LoadScene("List");
    engine::PointerEvent event;
    event.Position = t.CenterOf("Canvas/List");
    // No press is sent through the event system; the same event object goes through the three
    // handlers, with only its position changed between them.
    list->BeginDrag(event);
    EXPECT_TRUE(list->Dragging());
    event.Position += engine::Vec2{0, -60};
    list->Drag(event);
    // A frame with no pointer input must not clear the flag; only EndDrag ends it here.
    t.Frame();
    EXPECT_TRUE(list->Dragging());
    EXPECT_LT(list->Content()->Position().y, 0) << "the handed-on step moved the list";
    list->EndDrag(event);
    EXPECT_FALSE(list->Dragging());
}

}  // namespace
