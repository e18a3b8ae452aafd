/*
 * Drives the engine's controls with simulated pointers and direct calls, and checks both their
 * state and what they report to listeners. The fixture loads one scene holding a bare canvas; a
 * test then adds its nodes and components to that canvas and keeps references to them. Taps and
 * presses go through the app to what lies under the point, while listeners write into local
 * vectors and counters that are compared afterwards. The canvas has no scaler, so units and
 * pointer pixels agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Animator.h"
#include "engine/AudioOutput.h"
#include "engine/AudioPlayer.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/TestApp.h"
#include "engine/Toggle.h"
#include "engine/ToggleGroup.h"

using namespace engine;
using enginetest::AddBox;
using enginetest::AddCanvas;

namespace {

struct ControlsFixture : ::testing::Test {
    TestApp app;
    Node* canvas = nullptr;
    void SetUp() override {
        // The builder has to be registered before LoadScene names it, and the canvas can be looked
        // up once the load has run it.
        app.Scenes().Register("Main", [](Scene& s) { AddCanvas(s); });
        app.LoadScene("Main");
        canvas = app.Find("Canvas");
    }
};

}  // namespace

TEST_F(ControlsFixture, ToggleClicksNotifyAndSetWithoutNotifyStaysSilent) {
    Node& node = AddBox(*canvas, "Toggle", {0, 0}, {50, 50});
    Node& check = node.AddChild("Check");
    auto& toggle = node.AddComponent<Toggle>();
    toggle.SetCheckGraphic(&check);
    // Attaching the graphic already brings it in line with the toggle, which starts off.
    EXPECT_FALSE(check.ActiveSelf());
    std::vector<bool> changes;
    toggle.OnValueChanged.AddListener([&](bool on) { changes.push_back(on); });
    app.Tap("Canvas/Toggle");
    EXPECT_TRUE(toggle.IsOn());
    EXPECT_EQ(&app.Get<Toggle>("Canvas/Toggle"), &toggle);
    EXPECT_TRUE(check.ActiveSelf());
    toggle.SetIsOnWithoutNotify(false);
    EXPECT_FALSE(check.ActiveSelf());
    toggle.SetIsOn(false);  // no change, no notification
    app.Tap({25, 25});
    // Both taps turn the toggle on, because the silent change put it back to off in between; a
    // notification from that change would show up here as a false.
    EXPECT_EQ(changes, (std::vector<bool>{true, true}));
}

TEST_F(ControlsFixture, ToggleGroupKeepsOneOn) {
    auto& group = canvas->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    for (int i = 0; i < 3; ++i) {
        // The boxes start at x 0, 60 and 120 and are 50 wide, so the taps at x 85 land on the
        // second one (60 to 110).
        auto& t = AddBox(*canvas, "T" + std::to_string(i), {i * 60.0f, 0}, {50, 50}).AddComponent<Toggle>();
        t.SetGroup(&group);
        toggles.push_back(&t);
    }
    toggles[0]->SetIsOn(true);
    app.Tap({85, 25});
    EXPECT_FALSE(toggles[0]->IsOn());
    EXPECT_TRUE(toggles[1]->IsOn());
    app.Tap({85, 25});  // the one that is on stays on
    EXPECT_TRUE(toggles[1]->IsOn());
    EXPECT_EQ(group.FirstActiveToggle(), toggles[1]);
    // With switching off allowed, the same tap that was refused above leaves the group with no
    // toggle on.
    group.SetAllowSwitchOff(true);
    app.Tap({85, 25});
    EXPECT_EQ(group.FirstActiveToggle(), nullptr);
    // Silent changes do not touch the others (the screens line toggles up themselves).
    toggles[0]->SetIsOnWithoutNotify(true);
    toggles[2]->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(toggles[0]->IsOn());
}

TEST_F(ControlsFixture, SliderClampsFollowsThePointerAndReportsPressAndRelease) {
    Node& node = AddBox(*canvas, "Slider", {100, 100}, {200, 20});
    Node& fill = node.AddChild("Fill");
    auto& slider = node.AddComponent<Slider>();
    slider.SetFillRect(&fill);
    std::vector<float> values;
    int downs = 0, ups = 0;
    slider.OnValueChanged.AddListener([&](float v) { values.push_back(v); });
    slider.OnPointerDown.AddListener([&] { ++downs; });
    slider.OnPointerUp.AddListener([&] { ++ups; });
    // The range starts as 0 to 1, so 2 is cut to 1 and the listener hears the cut value.
    slider.SetValue(2);
    EXPECT_FLOAT_EQ(slider.Value(), 1);
    slider.SetValueWithoutNotify(0.25f);
    EXPECT_EQ(values, std::vector<float>{1});
    EXPECT_NEAR(fill.Width(), 50, 1e-3);
    // The track runs from x 100 to 300, so the value is (x - 100) / 200: 150 gives 0.25 and 250
    // gives 0.75. The fill takes the same share of the 200 units, 50 and then 150.
    app.Press({150, 110});  // a quarter along
    EXPECT_NEAR(slider.Value(), 0.25f, 1e-4);
    app.Move({200, 110});
    app.Move({250, 110});
    EXPECT_NEAR(slider.Value(), 0.75f, 1e-4);
    EXPECT_TRUE(slider.IsPressed());
    app.Release({250, 110});
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_NEAR(fill.Width(), 150, 1e-3);
    slider.SetRange(0, 100);
    slider.SetNormalizedValue(0.5f);
    EXPECT_FLOAT_EQ(slider.Value(), 50);
}

TEST_F(ControlsFixture, CanvasGroupMakesControlsBelowNonInteractable) {
    int clicks = 0;
    Node& panel = AddBox(*canvas, "Panel", {0, 0}, {200, 200});
    AddBox(panel, "Button", {0, 0}, {100, 100}).AddComponent<Button>().OnClick.AddListener([&] { ++clicks; });
    auto& group = panel.AddComponent<CanvasGroup>();
    group.SetInteractable(false);
    app.Tap({50, 50});
    EXPECT_EQ(clicks, 0);
    group.SetInteractable(true);
    app.Tap({50, 50});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsFixture, ButtonListenerMayDestroyItsOwnRow) {
    Node& list = canvas->AddChild("List");
    list.SetAnchor({0, 0});
    list.SetPivot({0, 0});
    list.SetSize({375, 812});
    Node& row = AddBox(list, "Row", {0, 0}, {100, 40});
    int clicks = 0;
    // The count goes up before the row is destroyed, since the button that owns this listener goes
    // with it. The row reference is dead afterwards, so the check asks the list instead.
    row.AddComponent<Button>().OnClick.AddListener([&clicks, &row] {
        ++clicks;
        row.DestroyImmediate();
    });
    app.Tap({50, 20});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list.ChildCount(), 0u);
}

TEST_F(ControlsFixture, AnimatorBoolsAndAudioPlayerThroughThePlatformOutput) {
    auto& animator = canvas->AddComponent<Animator>();
    std::vector<std::string> changes;
    animator.OnBoolChanged.AddListener([&](const std::string& name, bool v) { changes.push_back(name + (v ? "+" : "-")); });
    EXPECT_FALSE(animator.GetBool("Bloom"));
    animator.SetBool("Bloom", true);
    animator.SetBool("Bloom", true);
    EXPECT_TRUE(animator.GetBool("Bloom"));
    EXPECT_EQ(changes, std::vector<std::string>{"Bloom+"});

    struct Output : AudioOutput {
        std::vector<std::string> played;
        void Play(const AudioClip& clip, float) override { played.push_back(clip.Path); }
        void Stop(const AudioClip&) override {}
    } output;
    Node& click = canvas->AddChild("click");
    auto& player = click.AddComponent<AudioPlayer>();
    player.SetClip(AudioClip{"click", "sounds/click.wav", 0.2});
    player.Play();  // no output yet: counted only
    app->SetAudioOutput(&output);
    player.Play();
    EXPECT_EQ(player.PlayCount(), 2);
    EXPECT_EQ(output.played, std::vector<std::string>{"sounds/click.wav"});
    EXPECT_TRUE(player.IsPlaying());
    // The output never reports that a sound ended, so the player has to tell from the clip's 0.2
    // seconds; 0.3 is safely past them.
    app.RunFor(0.3);
    EXPECT_FALSE(player.IsPlaying());
    // The output is a local of this test and the app belongs to the fixture, which outlives it, so
    // the pointer must be taken back first.
    app->SetAudioOutput(nullptr);
}
