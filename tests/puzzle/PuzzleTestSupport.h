#pragma once
// The puzzle's screen in a headless app (375 x 812 pixels, one unit a pixel) with the shipped
// levels, and helpers that speak in world coordinates: where a world point is on the display, a
// level made of a light, a flower and mirrors, and the mirrors the controller holds.

#include <gtest/gtest.h>

#include <vector>

#include "engine/Node.h"
#include "engine/TestApp.h"
#include "puzzle/LightController.h"
#include "puzzle/PuzzleScenes.h"
#include "shell/ScreenNames.h"

namespace puzzle::testing {

struct Segment {
    engine::Vec2d start;
    engine::Vec2d end;
};

class PuzzleFixture : public ::testing::Test {
protected:
    engine::TestApp app;
    LightController* controller = nullptr;
    engine::Node* world = nullptr;

    void SetUp() override {
        PuzzleScenes::RegisterScenes(app.Scenes(), STEPBACK_PUZZLE_LEVELS);
        app.LoadScene(shell::ScreenNames::Puzzle);
        controller = &app.Get<LightController>("Canvas");
        world = controller->World.Get();
        ASSERT_NE(world, nullptr);
    }

    // A level of our own: the light at `light` turned by `degrees`, the flower at `flower`.
    void Play(engine::Vec2d light, double degrees, engine::Vec2d flower, const std::vector<Segment>& mirrors) {
        puzzle::LevelData level;
        level.LightPosition = {light.x, light.y, 0};
        level.LightRotation = Quaternion::FromZAngleDegrees(degrees);
        level.TargetPosition = {flower.x, flower.y, 0};
        for (const Segment& s : mirrors) {
            MirrorLineData data;
            data.Start = {s.start.x, s.start.y, 0};
            data.End = {s.end.x, s.end.y, 0};
            level.MirrorLines.push_back(data);
        }
        controller->LoadLevel(level);
        app.Frame();
    }

    engine::Vec2 Pixels(engine::Vec2d point) const { return world->LocalToWorld().Apply(point.ToFloat()); }
    MirrorLine& Mirror(std::size_t index) const {
        EXPECT_LT(index, controller->lineRenderers.size());
        return *controller->lineRenderers.at(index).Get();
    }
    engine::Node& Handle(std::size_t index, const char* name) const { return *Mirror(index).GetNode().Find(name); }

    // One finger: down, moves in `steps` frames, up, each on its own frame.
    void Drag(engine::Vec2 from, engine::Vec2 to, int steps = 4) {
        app->Events().PointerDown(1, from);
        app.Frame();
        for (int i = 1; i <= steps; ++i) {
            app->Events().PointerMove(1, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            app.Frame();
        }
        app->Events().PointerUp(1, to);
        app.Frame();
        app.Frame();
    }
    void Tap(engine::Vec2 at) {
        app->Events().PointerDown(1, at);
        app.Frame();
        app->Events().PointerUp(1, at);
        app.Frame();
        app.Frame();
    }
};

inline void ExpectNear(engine::Vec2d a, engine::Vec2d b, double tolerance, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

}  // namespace puzzle::testing
