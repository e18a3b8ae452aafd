#include <cmath>

#include "PuzzleTestSupport.h"
#include "engine/Blossom.h"
#include "engine/Image.h"

using engine::Vec2;
using engine::Vec2d;

namespace puzzle::testing {
namespace {

const double Half = std::sqrt(0.5);

TEST_F(PuzzleFixture, ARayThatMeetsNothingEndsTenUnitsFromTheLight) {
    Play({0.5, 1}, 30, {3, 5}, {{{-3, -4}, {-2, -4}}});
    const auto& points = controller->points;
    ASSERT_EQ(points.size(), 2u);
    const double rad = 30 * std::acos(-1.0) / 180;
    const Vec2d direction{std::cos(rad), -std::sin(rad)};  // turned counter-clockwise on screen, y down
    ExpectNear(points[0], Vec2d{0.5, 1} + direction * 0.38, 1e-6, "the marker");
    ExpectNear(points[1], Vec2d{0.5, 1} + direction * 10, 1e-9, "the end");
    EXPECT_NEAR(Vec2d::Distance(points[1], {0.5, 1}), 10, 1e-9);
    // The line draws what was traced.
    const auto& drawn = controller->lineRenderer->Points();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[1].x, points[1].x, 1e-5);
}

TEST_F(PuzzleFixture, TheRayMakesCountReflectionsAndNoMoreNeverOffTheMirrorItLeft) {
    // A corridor of two long mirrors; the light shines up and to the right at 45 degrees.
    Play({0, 0}, 45, {-3, 5}, {{{-50, -1}, {50, -1}}, {{-50, 1}, {50, 1}}});
    for (int count : {0, 1, 4}) {
        controller->_count = count;
        app.Frame();
        const auto& points = controller->points;
        ASSERT_EQ(points.size(), static_cast<std::size_t>(count + 2)) << count;
        for (int i = 0; i <= count; ++i) {
            // Hits alternate between the mirrors, 2 units apart, each at 45 degrees in and out.
            const Vec2d expected{1.0 + 2 * i, i % 2 == 0 ? -1.0 : 1.0};
            ExpectNear(points[static_cast<std::size_t>(i + 1)], expected, 1e-9, "hit");
        }
        const Vec2d out = controller->reflectedDirection;
        ExpectNear(out, {Half, count % 2 == 0 ? Half : -Half}, 1e-12, "last reflection");
    }
    EXPECT_FALSE(controller->IsBloomed());
}

TEST_F(PuzzleFixture, TheFlowerBloomsWhenTheRaysLastLegReachesIt) {
    // The second leg runs through the flower before it would meet the lower mirror.
    Play({0, 0}, 45, {2, 0}, {{{-50, -1}, {50, -1}}, {{-50, 1}, {50, 1}}});
    controller->_count = 0;
    controller->LoadBthClicked();  // a fresh, closed flower: level 0 of the shipped ones is not it
    Play({0, 0}, 45, {2, 0}, {{{-50, -1}, {50, -1}}, {{-50, 1}, {50, 1}}});
    EXPECT_FALSE(controller->IsBloomed());  // the ray ends at the first mirror
    controller->_count = 1;
    app.Frame();
    EXPECT_TRUE(controller->IsBloomed());
    EXPECT_EQ(controller->lastHit->Name(), "Flower");
    // Once bloomed it stays so, even when the ray is moved away, until a level is built.
    controller->_count = 0;
    app.Frame();
    EXPECT_TRUE(controller->IsBloomed());
    controller->LoadBthClicked();
    app.Frame();
    EXPECT_FALSE(controller->IsBloomed());
}

TEST_F(PuzzleFixture, EqualDistancesReflectOffTheFirstMirrorTheQueryGivesAndAnEndIsPartOfItsSegment) {
    controller->_count = 0;
    const Segment rising{{2, -1}, {4, 1}};   // reflects a ray going right downwards (y grows)
    const Segment falling{{2, 1}, {4, -1}};  // and this one upwards
    Play({0, 0}, 0, {-3, -5}, {rising, falling});
    ExpectNear(controller->points.back(), {3, 0}, 1e-12, "the crossing");
    EXPECT_EQ(controller->lastHit.Get(), &Mirror(0).GetNode());
    ExpectNear(controller->reflectedDirection, {0, 1}, 1e-12, "off the first");
    Play({0, 0}, 0, {-3, -5}, {falling, rising});
    EXPECT_EQ(controller->lastHit.Get(), &Mirror(0).GetNode());
    ExpectNear(controller->reflectedDirection, {0, -1}, 1e-12, "off the other, now first");

    // A ray at 45 degrees meets a flat mirror exactly at its end, reflects as off the segment and
    // goes on to the flower.
    controller->_count = 3;
    Play({0, 0}, 45, {4, 0}, {{{0, -2}, {2, -2}}});
    ASSERT_GE(controller->points.size(), 3u);
    ExpectNear(controller->points[1], {2, -2}, 1e-9, "the end");
    EXPECT_TRUE(controller->IsBloomed());
}

TEST_F(PuzzleFixture, TheLowestStripNeitherDragsNorDrawsAndFreezesTheRay) {
    Play({-2, 0}, 0, {-3, -5}, {{{1, -1}, {1, 1}}});
    const auto before = controller->points;
    const Vec2 strip{60, 812 - 50};
    app->Events().PointerDown(1, strip);
    app.Frame();
    // The mirror goes away, yet the drawn ray stays as it was while the finger is in the strip.
    Mirror(0).SetPosition(Vec2d{1, 3}, Vec2d{1, 4});
    app.Frame();
    EXPECT_EQ(controller->points, before);
    app->Events().PointerUp(1, strip);
    app.Frame();
    EXPECT_EQ(controller->points, before);
    EXPECT_EQ(controller->lineRenderers.size(), 1u);  // no mirror begun
    EXPECT_FALSE(controller->lastPosition.has_value());
    app.Frame();
    EXPECT_EQ(controller->points.size(), 2u);  // traced again: the ray now misses
    EXPECT_NE(controller->points, before);

    // A handle dragged into the strip and let go there is let go: it neither stays red nor follows
    // the next touch.
    Drag(Pixels({1, 3}), strip);
    EXPECT_FALSE(controller->isMoving);
    EXPECT_EQ(Handle(0, "Start").Get<engine::Image>().GetColor(), engine::Color::White());
    const Vec2d end = Mirror(0).end;
    Drag(Pixels({-2, -3}), Pixels({-1, -3}));
    EXPECT_EQ(Mirror(0).end, end);
}

TEST_F(PuzzleFixture, TouchesDragAHandleOrTheWholeMirrorAndTwoTapsDrawANewOne) {
    Play({-2, 4}, 90, {-3, -5}, {{{0, 0}, {1, 0}}});
    // A handle: red while held, at the finger afterwards, the other end unmoved.
    app->Events().PointerDown(1, Pixels({0, 0}));
    app.Frame();
    EXPECT_TRUE(controller->isMoving);
    EXPECT_EQ(Handle(0, "Start").Get<engine::Image>().GetColor(), (engine::Color{1, 0, 0, 1}));
    app->Events().PointerMove(1, Pixels({-1, 1}));
    app.Frame();
    app->Events().PointerMove(1, Pixels({-1, 2}));
    app.Frame();
    app->Events().PointerUp(1, Pixels({-1, 2}));
    app.Frame();
    ExpectNear(Mirror(0).start, {-1, 2}, 1e-4, "the dragged end");
    EXPECT_EQ(Mirror(0).end, (Vec2d{1, 0}));
    EXPECT_EQ(Handle(0, "Start").Get<engine::Image>().GetColor(), engine::Color::White());
    EXPECT_FALSE(controller->isMoving);

    // The whole mirror, grabbed between its handles, moves by the finger's way.
    const Vec2d middle = (Mirror(0).start + Mirror(0).end) / 2;
    Drag(Pixels(middle), Pixels(middle + Vec2d{1, -2}), 5);
    ExpectNear(Mirror(0).start, {0, 0}, 1e-4, "start moved");
    ExpectNear(Mirror(0).end, {2, -2}, 1e-4, "end moved");

    // A tap on empty space begins a mirror, a drag of another mirror leaves it pending, and the
    // next tap finishes it.
    Tap(Pixels({-2, -3}));
    ASSERT_EQ(controller->lineRenderers.size(), 2u);
    EXPECT_TRUE(controller->lastPosition.has_value());
    EXPECT_TRUE(Mirror(1).lineRenderer->Points().empty());
    Drag(Pixels({2, -2}), Pixels({2.5, -2.5}));
    ExpectNear(Mirror(0).end, {2.5, -2.5}, 1e-4, "the other mirror's end");
    Tap(Pixels({2, -4}));
    ASSERT_EQ(controller->lineRenderers.size(), 2u);
    EXPECT_FALSE(controller->lastPosition.has_value());
    ExpectNear(Mirror(1).start, {-2, -3}, 1e-4, "new start");
    ExpectNear(Mirror(1).end, {2, -4}, 1e-4, "new end");
    EXPECT_EQ(Mirror(1).lineRenderer->Points().size(), 2u);

    // An end dragged off the display stays at its edge, where a finger can still reach it.
    Drag(Pixels({2, -4}), {2000, 300});
    EXPECT_NEAR(Pixels(Mirror(1).end).x, 375, 1e-3);
    EXPECT_NEAR(Pixels(Mirror(1).end).y, 300, 1e-3);
}

TEST_F(PuzzleFixture, QuickTapsDrawADragOnEmptySpaceMovesNothingAndTheBarsKeepTheirTaps) {
    Play({-2, 4}, 90, {-3, -5}, {{{0, 0}, {1, 0}}});
    // Two taps, each down and up within one frame.
    for (Vec2d at : {Vec2d{-2, -2}, Vec2d{1, -4}}) {
        app->Events().PointerDown(1, Pixels(at));
        app->Events().PointerUp(1, Pixels(at));
        app.Frame();
        app.Frame();
    }
    ASSERT_EQ(controller->lineRenderers.size(), 2u);
    ExpectNear(Mirror(1).start, {-2, -2}, 1e-4, "quick start");
    ExpectNear(Mirror(1).end, {1, -4}, 1e-4, "quick end");

    // A drag that starts where there is no mirror moves none (and, lifted, begins a new one).
    Drag(Pixels({2, 2}), Pixels({0.5, 0}));
    EXPECT_EQ(Mirror(0).start, (Vec2d{0, 0}));
    EXPECT_EQ(Mirror(0).end, (Vec2d{1, 0}));
    EXPECT_TRUE(controller->lastPosition.has_value());
    // The top bar's taps are the bar's: this one neither finishes nor begins a mirror.
    Tap(app.CenterOf("Canvas/Layout/Top/Title"));
    EXPECT_TRUE(controller->lastPosition.has_value());
    EXPECT_EQ(controller->lineRenderers.size(), 3u);
}

TEST_F(PuzzleFixture, EachShippedLevelIsSolvedByItsSolutionAndTheFlowerOpens) {
    ASSERT_GE(controller->LevelDatas.size(), 5u);
    auto& blossom = app.Get<engine::Blossom>("Canvas/World/Flower");
    for (std::size_t i = 0; i < controller->LevelDatas.size(); ++i) {
        const auto& level = controller->LevelDatas[i];
        controller->LevelIndex = static_cast<int>(i);
        controller->LoadBthClicked();
        app.RunFor(0.4);
        EXPECT_FALSE(controller->IsBloomed()) << level.Source << " is solved before it is played";
        EXPECT_EQ(blossom.Openness(), 0) << level.Source;
        ASSERT_EQ(controller->lineRenderers.size(), level.Solution.size()) << level.Source;
        for (std::size_t m = 0; m < level.Solution.size(); ++m)
            Mirror(m).SetPosition(level.Solution[m].Start.XY(), level.Solution[m].End.XY());
        app.Frame();
        EXPECT_TRUE(controller->IsBloomed()) << level.Source << " is not solved by its solution";
        app.RunFor(0.3);
        EXPECT_GT(blossom.Openness(), 0.2f) << level.Source;
        EXPECT_LT(blossom.Openness(), 1) << level.Source << ": the petals open over time";
        app.RunFor(0.4);
        EXPECT_EQ(blossom.Openness(), 1) << level.Source;
        EXPECT_TRUE(app.Find("Canvas/Layout/PlayArea/BloomedNotice")->ActiveInHierarchy());
    }
}

TEST_F(PuzzleFixture, LoadingALevelDropsTheMirrorsDrawnAndTheOneHalfDrawn) {
    Tap(Pixels({-2, -2}));
    Tap(Pixels({2, -2}));
    Tap(Pixels({-1, 3}));  // a third mirror, begun but not finished
    const std::size_t shipped = controller->LevelDatas[0].MirrorLines.size();
    ASSERT_EQ(controller->lineRenderers.size(), shipped + 2);
    ASSERT_TRUE(controller->lastPosition.has_value());
    controller->NextLevel();
    app.Frame();
    EXPECT_EQ(controller->LevelIndex, 1);
    EXPECT_EQ(controller->lineRenderers.size(), controller->LevelDatas[1].MirrorLines.size());
    EXPECT_FALSE(controller->lastPosition.has_value());
    EXPECT_EQ(app.Find("Canvas/World/MirrorLineContainer")->Children().size(), controller->lineRenderers.size());
    EXPECT_EQ(app.Get<engine::Text>("Canvas/Layout/Top/LevelText").Content(), "第 2 关 / 5");
    // The next tap begins a new mirror rather than finishing the one that went.
    Tap(Pixels({1, 3}));
    EXPECT_TRUE(controller->lastPosition.has_value());
    EXPECT_TRUE(controller->currentLine);
    // The light and the flower moved to the level's places.
    EXPECT_EQ(controller->sourceLight->Position(), (controller->LevelDatas[1].LightPosition.XY().ToFloat()));
    controller->PreviousLevel();
    controller->PreviousLevel();  // there is none before the first
    EXPECT_EQ(controller->LevelIndex, 0);
}

}  // namespace
}  // namespace puzzle::testing

namespace puzzle::testing {
namespace {

TEST(PuzzleOpening, ATouchAlreadyDownWhenThePuzzleOpensIsNotThePuzzles) {
    engine::TestApp app;
    PuzzleScenes::RegisterScenes(app.Scenes(), STEPBACK_PUZZLE_LEVELS);
    // The long press that opens the puzzle is still held when it appears, and lifts over its world.
    app->Events().PointerDown(0, {180, 400});
    app.Frame();
    app.LoadScene(shell::ScreenNames::Puzzle);
    auto& controller = app.Get<LightController>("Canvas");
    const std::size_t mirrors = controller.lineRenderers.size();
    app->Events().PointerMove(0, {190, 420});
    app.Frame();
    app->Events().PointerUp(0, {190, 420});
    app.Frame();
    app.Frame();
    EXPECT_FALSE(controller.lastPosition.has_value());
    EXPECT_EQ(controller.lineRenderers.size(), mirrors);
    // The next touch is the puzzle's.
    app->Events().PointerDown(0, {180, 300});
    app->Events().PointerUp(0, {180, 300});
    app.Frame();
    app.Frame();
    EXPECT_TRUE(controller.lastPosition.has_value());
}

}  // namespace
}  // namespace puzzle::testing
