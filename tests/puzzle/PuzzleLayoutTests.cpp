// The puzzle's screen as a user sees it, measured and drawn by the real renderer, upright and
// turned: every button is a touch target of at least 44 x 44 units on the screen, no text is cut
// short, the bottom bar covers the display's lowest strip that the puzzle leaves to it, and the
// world lies in the play area between the bars, turned with a turned display.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Blossom.h"
#include "engine/TestApp.h"
#include "puzzle/LightController.h"
#include "puzzle/PuzzleScenes.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"
#include "shell/ScreenNames.h"
#include "support/ScreenUsability.h"

namespace puzzle::testing {
namespace {

using test::support::Display;
using test::support::RectOf;

TEST(PuzzleLayout, TheScreenIsUsableUprightAndTurned) {
    for (const Display display : {test::support::Upright, test::support::Turned}) {
        engine::TestApp app(display.Width, display.Height);
        render::OffscreenTarget target(display.Width, display.Height);
        auto text = render::TextRenderer::Create();
        ASSERT_TRUE(text.Ok()) << text.Error();
        render::Renderer renderer(target, std::move(text.Value()));
        renderer.InstallTextMeasurer(app.GetApp());
        app->SetRenderCallback([&] { renderer.DrawFrame(app.GetApp()); });
        PuzzleScenes::RegisterScenes(app.Scenes(), STEPBACK_PUZZLE_LEVELS);
        engine::Scene& scene = app.LoadScene(shell::ScreenNames::Puzzle);
        app.Frames(3);
        test::support::ExpectUsable(app.GetApp(), scene, display, "Puzzle", {.AtLeast = 8});

        const engine::Rect bottom = RectOf(*app.Find("Canvas/Layout/Bottom"));
        EXPECT_GE(bottom.height + 0.5f, LightController::BottomStripPixels) << display.Name;
        EXPECT_NEAR(bottom.y + bottom.height, static_cast<float>(display.Height), 0.5f) << display.Name;
        // A turned display turns the upright world with it, so that it fills the wide area.
        const engine::Node& world = *app.Find("Canvas/World");
        const bool turned = display.Width > display.Height;
        EXPECT_EQ(world.Rotation(), turned ? 90.0f : 0.0f) << display.Name;
        EXPECT_GT(world.Scale().x, turned ? 30.0f : 55.0f) << display.Name;
        // The light and the flower of the first level lie inside the play area.
        const engine::Rect play = RectOf(*app.Find("Canvas/Layout/PlayArea"));
        for (const char* path : {"Canvas/World/SourceLight", "Canvas/World/Flower"}) {
            const engine::Vec2 at = app.Find(path)->WorldPosition();
            EXPECT_TRUE(play.Contains(at)) << display.Name << ": " << path << " at " << at.x << ", " << at.y;
        }
    }
}

}  // namespace
}  // namespace puzzle::testing
