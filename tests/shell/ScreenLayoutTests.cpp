// The shell's screens as a user sees them, measured with the real text renderer, upright and
// turned (375 x 812 and 812 x 375): every button is a touch target of at least 44 x 44 units
// inside the screen, no text runs past the screen's edges or is cut short in its own rect, and
// the tab bar's five tabs share its width evenly. With STEPBACK_LAYOUT_SHOTS set to a folder the
// tests also write what they measured there as PNG pictures, for a person to look at.

#include <gtest/gtest.h>

#include "support/ScreenUsability.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "engine/Button.h"
#include "engine/DrawList.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "render/OffscreenTarget.h"
#include "render/PngWriter.h"
#include "render/Renderer.h"
#include "shell/ShellTexts.h"
#include "shell/TipController.h"
#include "shell/Toast.h"
#include "shell/TourBuilder.h"

namespace shell::testing {
namespace {

using test::support::Display;
using test::support::RectOf;
using test::support::Turned;
using test::support::Upright;
constexpr float Slack = test::support::LayoutSlack;

class ScreenLayout : public ::testing::Test {
protected:
    void TearDown() override { Stop(); }

    // The renderer goes first: it draws into the target and measures for the app.
    void Stop() {
        _renderer.reset();
        _target.reset();
        _app.reset();
        MySceneManager::Reset();
        platform::ScreenRotation::Reset();
    }

    // A fresh run of the app's screens on a display of that size, drawn and measured by the real
    // renderer.
    void Start(Display display) {
        Stop();
        _display = display;
        auto settings = service::Settings::Load(
            service::SettingsSources{{}, {{"data_dir", _dir.Path() + "/data"}}, {{"HOME", _dir.Path()}}});
        ASSERT_TRUE(settings.Ok()) << settings.Error();
        service::Store::Configure(std::move(settings).Value());
        _app = std::make_unique<engine::TestApp>(display.Width, display.Height);
        _target = std::make_unique<render::OffscreenTarget>(display.Width, display.Height);
        auto text = render::TextRenderer::Create();
        ASSERT_TRUE(text.Ok()) << text.Error();
        _renderer = std::make_unique<render::Renderer>(*_target, std::move(text.Value()));
        _renderer->InstallTextMeasurer(_app->GetApp());
        _app->GetApp().SetRenderCallback([this] { _renderer->DrawFrame(_app->GetApp()); });
        ScreenRegistry::RegisterScreens(_app->Scenes());
        ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }

    engine::Scene& Show(const std::string& screen) {
        engine::Scene& scene = _app->LoadScene(screen);
        // Two more frames: wrapped lines are measured at the width the first layout gave them.
        _app->Frames(2);
        return scene;
    }

    // Writes the last frame when STEPBACK_LAYOUT_SHOTS names a folder.
    void Shot(const std::string& name) {
        const char* folder = std::getenv("STEPBACK_LAYOUT_SHOTS");
        if (!folder || !*folder) return;
        auto image = _renderer->Capture();
        ASSERT_TRUE(image.Ok()) << image.Error();
        const std::string path = std::string(folder) + "/" + name + "-" + _display.Name + ".png";
        ASSERT_TRUE(render::PngWriter::Write(path, image.Value())) << path;
    }

    // Checks every active button and text of `scene` against the display. `foldBelow`: the
    // screen is taller than a turned display and is only checked across.
    void ExpectUsable(engine::Scene& scene, const std::string& what, bool foldBelow = false) {
        test::support::UsabilityRules rules;
        rules.FoldBelow = foldBelow;
        test::support::ExpectUsable(_app->GetApp(), scene, _display, what, rules);
    }

    TempDir _dir;
    Display _display = Upright;
    std::unique_ptr<engine::TestApp> _app;
    std::unique_ptr<render::OffscreenTarget> _target;
    std::unique_ptr<render::Renderer> _renderer;
};

TEST_F(ScreenLayout, TheStartPageAndItsTipAreUsableUprightAndTurned) {
    for (const Display display : {Upright, Turned}) {
        Start(display);
        engine::Scene& index = Show("Index");
        ASSERT_NE(_app->Scenes().GetSceneByName("Alert"), nullptr);
        Shot("start-page-tip");
        ExpectUsable(*_app->Scenes().GetSceneByName("Alert"), "the first-run tip");
        _app->UnloadScene("Alert");
        _app->Frames(2);
        Shot("start-page");
        // The start page is shown upright only (the orientation rule); turned, its lower rows
        // lie below the fold, so it is checked across alone.
        ExpectUsable(index, "the start page", display.Height < display.Width);
        // The level switch's three buttons share the switch's width.
        const engine::Rect tab = RectOf(*index.Find("Canvas/Page/LevelTab"));
        for (const char* level : {"Beginner", "Medium", "Advance"}) {
            const engine::Rect button = RectOf(*index.Find(std::string("Canvas/Page/LevelTab/Buttons/") + level));
            EXPECT_NEAR(button.width, (tab.width - 4) / 3, 1) << level << " (" << display.Name << ")";
        }
    }
}

TEST_F(ScreenLayout, TheTabBarsFiveTabsShareItsWidthEvenlyOnEveryTab) {
    for (const Display display : {Upright, Turned}) {
        Start(display);
        engine::Scene& layout = Show("Layout");
        ASSERT_TRUE(_app->RunUntil([] { return MySceneManager::LastScene == "Home"; }));
        const char* tabs[] = {"Home", "Category", "Workout", "MessageIcon", "Profile"};
        for (const char* chosen : tabs) {
            _app->Tap("Canvas/TabBar/Tabs/" + std::string(chosen));
            _app->RunFor(0.3);
            Shot(std::string("tab-") + chosen);
            ExpectUsable(layout, std::string("the tab bar on ") + chosen);
            float x = 0;
            for (const char* tab : tabs) {
                const engine::Rect r = RectOf(*layout.Find("Canvas/TabBar/Tabs/" + std::string(tab)));
                EXPECT_NEAR(r.x, x, Slack) << tab << " (" << display.Name << ")";
                EXPECT_NEAR(r.width, display.Width / 5.0f, Slack) << tab << " (" << display.Name << ")";
                EXPECT_NEAR(r.y + r.height, display.Height, Slack) << tab << " (" << display.Name << ")";
                x += r.width;
            }
            EXPECT_TRUE(layout.Find("Canvas/TabBar/Tabs/" + std::string(chosen) + "/Active")->ActiveSelf());
        }
        // The tab screen in front fills the display, and the tab bar is drawn over it.
        engine::Scene* profile = _app->Scenes().GetSceneByName("Profile");
        ASSERT_NE(profile, nullptr);
        ExpectUsable(*profile, "the profile tab's page");
        EXPECT_NEAR(RectOf(*profile->Find("Canvas/Page")).height, display.Height, Slack);
        const auto canvases = engine::DrawList::CanvasesInDrawOrder(_app->GetApp());
        const auto at = [&](const engine::Scene& scene) {
            return std::find(canvases.begin(), canvases.end(), scene.FindRoot("Canvas")->GetComponent<engine::Canvas>()) -
                   canvases.begin();
        };
        EXPECT_GT(at(layout), at(*profile)) << display.Name;
    }
}

TEST_F(ScreenLayout, AlertsLegalPagesAndPlaceholdersAreUsableUprightAndTurned) {
    const char* screens[] = {"NewUserAlert", "yhxy", "yszc", "ClassDetails", "Login", "Home", "DownloadPage"};
    for (const Display display : {Upright, Turned}) {
        Start(display);
        for (const char* screen : screens) {
            engine::Scene& scene = Show(screen);
            Shot(screen);
            ExpectUsable(scene, screen);
            _app->UnloadScene(screen);
            _app->Frames(1);
        }
    }
}

TEST_F(ScreenLayout, ToastsAndTheTourStandClearOfTheTabBarAndFitTheirText) {
    for (const Display display : {Upright, Turned}) {
        Start(display);
        _app->Scenes().Register("Practice", [](engine::Scene& scene) {
            engine::Node& canvas = ui::ScreenCanvas(scene);
            ui::MakeBox(canvas, true, ui::Box{0, {ui::Gap::Large, ui::Gap::Large, 100, 0}});
            engine::Node& delay = ui::TextButton(canvas, "DelayBtn", "10s").GetNode();
            std::vector<TourBuilder::Step> steps;
            for (const std::string& text : TourBuilder::PracticeTexts()) steps.push_back({&delay, text});
            TourBuilder::Build(canvas, steps);
        });
        engine::Scene& practice = Show("Practice");
        for (int step = 0; step < 4; ++step) {
            engine::Node* info = practice.Find("Canvas/Tour/Info" + std::to_string(step));
            ASSERT_NE(info, nullptr);
            ASSERT_TRUE(info->ActiveSelf()) << step;
            Shot("tour-" + std::to_string(step));
            ExpectUsable(practice, "the tour, step " + std::to_string(step));
            // The highlighted copy lies on the element it stands for, whatever the tour's box does.
            engine::Node* copy = practice.Find("Canvas/Tour")->Get<TipController>().targetObj.Get();
            ASSERT_NE(copy, nullptr) << step;
            const engine::Rect original = RectOf(*practice.Find("Canvas/DelayBtn"));
            const engine::Rect copied = RectOf(*copy);
            EXPECT_NEAR(copied.x, original.x, Slack) << "step " << step;
            EXPECT_NEAR(copied.y, original.y, Slack) << "step " << step;
            EXPECT_NEAR(copied.width, original.width, Slack) << "step " << step;
            EXPECT_LE(RectOf(*info).y + RectOf(*info).height, display.Height - 56 + Slack) << "step " << step;
            if (step < 3) _app->Tap("Canvas/Tour/Info" + std::to_string(step) + "/NextBtn");
            _app->Frames(2);
        }
        _app->Tap("Canvas/Tour/Info3/DoneBtn");
        EXPECT_FALSE(practice.Find("Canvas/Tour")->ActiveSelf());

        // A long toast wraps inside its bubble, centred above the tab bar.
        Toast::Message(std::string(Texts::TourRecord) + std::string(Texts::TourRecord));
        _app->Frames(12);
        engine::Node* bubble = _app->Find("Toast/Bubble");
        ASSERT_NE(bubble, nullptr);
        ASSERT_TRUE(bubble->ActiveSelf());
        Shot("toast");
        const engine::Rect r = RectOf(*bubble);
        EXPECT_NEAR(r.x + r.width / 2, display.Width / 2.0f, 1);
        EXPECT_LE(r.y + r.height, display.Height - 56 + Slack);
        ExpectUsable(*bubble->GetScene(), "the toast");
    }
}

}  // namespace
}  // namespace shell::testing
