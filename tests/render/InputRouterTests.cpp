// SDL input events through the InputRouter into the engine's event system: hit testing of taps,
// fingers, the mouse wheel, the back key, text input with IME composition, and the clipboard.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "RenderFixture.h"
#include "engine/Behaviour.h"
#include "engine/Button.h"
#include "engine/EventSystem.h"
#include "engine/InputField.h"
#include "engine/Text.h"
#include "platform/desktop/SdlClipboard.h"
#include "render/InputRouter.h"

namespace rendertest {
namespace {

using engine::Color;

// Two overlapping buttons and a text field for the router to hit. Under covers columns 10 to 109
// and Over 60 to 159, both in rows 10 to 69, so columns 60 to 109 belong to both; the field lies
// below them in rows 75 to 94. Events go in through the router, and most effects are checked after
// the next Frame.
class InputRouterTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        Load("Controls", [this](engine::Scene& s) {
            engine::Node& canvas = MakeCanvas(s, 0, Color::White());
            engine::Node& under = Place(canvas, "Under", 10, 10, 100, 60);
            under.AddComponent<engine::Image>();
            under.AddComponent<engine::Button>().OnClick.AddListener([this] { ++underClicks; });
            engine::Node& over = Place(canvas, "Over", 60, 10, 100, 60);
            over.AddComponent<engine::Image>();
            over.AddComponent<engine::Button>().OnClick.AddListener([this] { ++overClicks; });
            engine::Node& field = Place(canvas, "Field", 10, 75, 180, 20);
            field.AddComponent<engine::Image>();
            engine::Node& shown = Place(field, "Text", 0, 0, 180, 20);
            auto& text = shown.AddComponent<engine::Text>();
            // The label covers the whole field and is its child, so it is kept out of hit testing;
            // a tap there then finds the field itself.
            text.SetRaycastTarget(false);
            auto& input = field.AddComponent<engine::InputField>();
            input.SetTextComponent(&text);
        });
    }

    // Handle must return true even for events that have no effect, such as those whose `which`
    // marks them as made from a touch.
    void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        EXPECT_TRUE(router.Handle(e));
    }
    // A frame runs between press and release, so the event system sees them as two steps, and
    // another after the release delivers the click.
    void Click(int x, int y, Uint32 which = 0) {
        Mouse(SDL_MOUSEBUTTONDOWN, x, y, which);
        Frame();
        Mouse(SDL_MOUSEBUTTONUP, x, y, which);
        Frame();
    }
    // SDL gives finger positions as fractions of the window, so pixels are divided by the
    // display's size: x = 30 becomes 30 / 200 = 0.15.
    void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / Width;
        e.tfinger.y = y / Height;
        EXPECT_TRUE(router.Handle(e));
    }
    void KeyDown(SDL_Keycode key, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        EXPECT_TRUE(router.Handle(e));
    }
    // The event starts zeroed and at most size - 1 bytes are copied, so the text stays terminated
    // even when it is cut.
    void TextEvent(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        EXPECT_TRUE(router.Handle(e));
    }
    engine::InputField& Field() { return Find("Controls", "Canvas/Field")->Get<engine::InputField>(); }

    platform::MemoryClipboard clipboard;
    // Declared after the clipboard it points to, so the router is destroyed first.
    render::InputRouter router{app, &clipboard};
    int underClicks = 0;
    int overClicks = 0;
};

TEST_F(InputRouterTest, ATapReachesOnlyTheTopmostVisibleNode) {
    Click(30, 30);   // only Under is there
    Click(80, 30);   // Over covers Under here
    EXPECT_EQ(underClicks, 1);
    EXPECT_EQ(overClicks, 1);

    Find("Controls", "Canvas/Over")->SetActive(false);  // a hidden node takes no taps
    Frame();
    Click(80, 30);
    EXPECT_EQ(underClicks, 2);
    EXPECT_EQ(overClicks, 1);

    // Mouse events that SDL makes up from touches are left to the finger events.
    Click(30, 30, SDL_TOUCH_MOUSEID);
    EXPECT_EQ(underClicks, 2);
}

TEST_F(InputRouterTest, WindowCoordinatesAreScaledToDisplayPixels) {
    // The unscaled point (40, 15) would lie on Under alone, so a click on Over with none on Under
    // proves that the scale was applied.
    router.SetPixelScale(2, 2);  // a dense screen: the window is half as large in its own units
    Click(40, 15);               // (80, 30) in pixels
    EXPECT_EQ(overClicks, 1);
    EXPECT_EQ(underClicks, 0);
}

TEST_F(InputRouterTest, TheMouseIsATouchWithPhasesAsFingersAre) {
    using engine::TouchPhase;
    // Expects exactly one touch in the frame. With none it returns Canceled, which no check below
    // wants, so the test fails without indexing an empty list.
    auto phase = [&]() {
        const auto& touches = app.Events().FrameTouches();
        EXPECT_EQ(touches.size(), 1u);
        return touches.empty() ? TouchPhase::Canceled : touches[0].Phase;
    };
    Mouse(SDL_MOUSEBUTTONDOWN, 30, 30);
    Frame();
    EXPECT_EQ(phase(), TouchPhase::Began);
    EXPECT_EQ(app.Events().FrameTouches()[0].PointerId, render::InputRouter::MousePointerId);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 40;
    motion.motion.y = 30;
    EXPECT_TRUE(router.Handle(motion));
    Frame();
    EXPECT_EQ(phase(), TouchPhase::Moved);
    // No event came since the last frame, so the held touch changes from Moved to Stationary.
    Frame();
    EXPECT_EQ(phase(), TouchPhase::Stationary);
    Mouse(SDL_MOUSEBUTTONUP, 40, 30);
    Frame();
    EXPECT_EQ(phase(), TouchPhase::Ended);
    // Ended lasts for one frame; after that the touch is gone from the list.
    Frame();
    EXPECT_TRUE(app.Events().FrameTouches().empty());
    // A finger lifted goes through the same phases.
    Finger(SDL_FINGERDOWN, 5, 30, 30);
    Frame();
    EXPECT_EQ(phase(), TouchPhase::Began);
    Finger(SDL_FINGERUP, 5, 30, 30);
    Frame();
    EXPECT_EQ(phase(), TouchPhase::Ended);
}

TEST_F(InputRouterTest, FingersBecomeSeparatePointers) {
    Finger(SDL_FINGERDOWN, 7, 30, 30);
    Finger(SDL_FINGERDOWN, 9, 150, 30);
    Frame();
    // An assertion that stops the test, because the next lines index both touches.
    ASSERT_EQ(app.Events().TouchCount(), 2);
    EXPECT_NE(app.Events().Touches()[0].PointerId, app.Events().Touches()[1].PointerId);
    EXPECT_FLOAT_EQ(app.Events().Touches()[1].Position.x, 150);
    // Lifting one finger must leave the other pressed, so the count goes from 2 to 1 and only
    // later to 0.
    Finger(SDL_FINGERUP, 7, 30, 30);
    Frame();
    EXPECT_EQ(app.Events().TouchCount(), 1);
    Finger(SDL_FINGERUP, 9, 150, 30);
    Frame();
    EXPECT_EQ(app.Events().TouchCount(), 0);
    // Each finger tapped its own button.
    EXPECT_EQ(underClicks, 1);
    // Finger 9 was at column 150, which only Over covers; finger 7 at column 30 was on Under
    // alone.
    EXPECT_EQ(overClicks, 1);
    // A finger id is free again once lifted: a new finger starts over.
    Finger(SDL_FINGERDOWN, 3, 30, 30);
    Frame();
    Finger(SDL_FINGERUP, 3, 30, 30);
    Frame();
    EXPECT_EQ(underClicks, 2);
}

TEST_F(InputRouterTest, EscapeAndTheMouseBackButtonAreTheBackKey) {
    int backs = 0;
    app.Events().OnBack.AddListener([&] { ++backs; });
    KeyDown(SDLK_ESCAPE);
    Frame();
    EXPECT_EQ(backs, 1);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_X1;
    router.Handle(e);
    Frame();
    EXPECT_EQ(backs, 2);
}

TEST_F(InputRouterTest, CtrlRIsTheRotateGesture) {
    int rotations = 0;
    router.SetRotateHandler([&] { ++rotations; });
    KeyDown(SDLK_r);  // a plain r is text, not a gesture
    // No frame runs before the check, so the handler has to be called from within Handle.
    KeyDown(SDLK_r, KMOD_RCTRL);
    EXPECT_EQ(rotations, 1);
}

TEST_F(InputRouterTest, TextInputAndCompositionGoToTheFocusedField) {
    // This text must be dropped, not kept for later: the field is still empty when it is checked
    // after gaining focus.
    TextEvent("ignored");  // no field has the focus yet
    Frame();
    // The point (100, 85) lies in the field's rect, and the tap gives it the focus.
    Click(100, 85);
    ASSERT_EQ(app.Events().FocusedInputField(), &Field());

    // Text still being composed is held apart from the field's content: Composition changes while
    // GetText stays empty until the input is committed.
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    std::strcpy(editing.edit.text, "ni");
    editing.edit.start = 2;
    router.Handle(editing);
    Frame();
    EXPECT_EQ(Field().Composition(), "ni");
    EXPECT_EQ(Field().GetText(), "");

    TextEvent("你好");
    Frame();
    EXPECT_EQ(Field().GetText(), "你好");
    // Backspace removes a whole character, not a byte: each of these two takes three bytes in
    // UTF-8.
    KeyDown(SDLK_BACKSPACE);
    Frame();
    EXPECT_EQ(Field().GetText(), "你");

    // The paste lands after the remaining character, where the caret stands.
    clipboard.SetText("abc");
    KeyDown(SDLK_v, KMOD_LCTRL);
    Frame();
    EXPECT_EQ(Field().GetText(), "你abc");
    // Emptied first, so that the text found afterwards can only come from the copy. Nothing was
    // selected, and the copy takes the field's whole text.
    clipboard.SetText("");
    KeyDown(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(clipboard.GetText(), "你abc");

    // Enter submits a single-line field and ends its focus.
    std::string submitted;
    Field().OnSubmit.AddListener([&](const std::string& t) { submitted = t; });
    KeyDown(SDLK_RETURN);
    Frame();
    EXPECT_EQ(submitted, "你abc");
    EXPECT_EQ(app.Events().FocusedInputField(), nullptr);
}

// Records the wheel steps that reach its node.
struct WheelCatcher : engine::Behaviour {
    std::vector<engine::Vec2> steps;
    // Asks for scroll events alone, so each recorded step comes from the wheel.
    engine::PointerEventMask PointerEvents() const override { return engine::MaskOf(engine::PointerEventKind::Scroll); }
    void OnPointerEvent(engine::PointerEvent& event) override { steps.push_back(event.ScrollDelta); }
};

TEST_F(InputRouterTest, TheMouseWheelScrollsTheNodeUnderThePointer) {
    // Over the whole display, so it is under the pointer wherever SDL has it.
    engine::Node& area = Place(*Find("Controls", "Canvas"), "WheelArea", 0, 0, Width, Height);
    area.AddComponent<engine::Image>();
    auto& catcher = area.AddComponent<WheelCatcher>();
    Frame();
    // Fills both the precise and the whole steps, as SDL does. The cast turns 1.5 into 1, so the
    // 1.5 expected below shows that the router reads the precise values.
    const auto wheel = [&](float x, float y, Uint32 direction, Uint32 which) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.which = which;
        e.wheel.preciseX = x;
        e.wheel.preciseY = y;
        e.wheel.x = static_cast<Sint32>(x);
        e.wheel.y = static_cast<Sint32>(y);
        e.wheel.direction = direction;
        EXPECT_TRUE(router.Handle(e));
        Frame();
    };
    wheel(0, 1.5f, SDL_MOUSEWHEEL_NORMAL, 0);
    wheel(0.5f, -1, SDL_MOUSEWHEEL_FLIPPED, 0);  // natural scrolling: SDL reports the steps reversed
    wheel(0, 3, SDL_MOUSEWHEEL_NORMAL, SDL_TOUCH_MOUSEID);  // made up from touches: left to the fingers
    // Three events were sent but two arrive, since the touch-made one is dropped. The flipped one
    // is negated on both axes: (0.5, -1) arrives as (-0.5, 1).
    ASSERT_EQ(catcher.steps.size(), 2u);
    EXPECT_FLOAT_EQ(catcher.steps[0].x, 0);
    EXPECT_FLOAT_EQ(catcher.steps[0].y, 1.5f);
    EXPECT_FLOAT_EQ(catcher.steps[1].x, -0.5f);
    EXPECT_FLOAT_EQ(catcher.steps[1].y, 1);
}

}  // namespace
}  // namespace rendertest
