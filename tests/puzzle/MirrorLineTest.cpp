/*
 * Checks that a puzzle mirror keeps its stored end points, drawn line, collider segment and two
 * handle nodes in step. The fixture loads a scene holding one mirror, and each test changes that
 * mirror and then compares what the nodes show. Drawing takes SetStartPoint first and SetSEndPoint
 * second; SetPosition places a mirror outright, or moves it whole or by one handle, depending on
 * the node it is given.
 */
#include <gtest/gtest.h>

#include "engine/EdgeCollider2D.h"
#include "engine/Image.h"
#include "engine/LineRenderer.h"
#include "engine/Node.h"
#include "engine/TestApp.h"
#include "puzzle/MirrorLine.h"

using engine::Vec2;
using engine::Vec2d;
using puzzle::MirrorLine;

namespace {

// One mirror as the puzzle's template makes it: a line, a segment and two handles.
struct MirrorFixture : ::testing::Test {
    engine::TestApp app;
    MirrorLine* mirror = nullptr;
    engine::Node* node = nullptr;
    void SetUp() override {
        app.Scenes().Register("Mirror", [this](engine::Scene& s) {
            engine::Node& m = s.CreateRoot("MirrorLine");
            m.SetSize({0, 0});
            // The renderer goes on before MirrorLine, since the tests expect lineRenderer to be
            // set already when they begin.
            m.AddComponent<engine::LineRenderer>();
            m.AddComponent<engine::EdgeCollider2D>();
            for (const char* end : {"Start", "End"}) m.AddChild(end).AddComponent<engine::Image>();
            mirror = &m.AddComponent<MirrorLine>();
            node = &m;
        });
        app.LoadScene("Mirror");
    }
    const std::vector<Vec2>& LinePoints() const { return node->Get<engine::LineRenderer>().Points(); }
    const std::vector<Vec2>& Segment() const { return node->Get<engine::EdgeCollider2D>().Points(); }
    Vec2 HandleAt(const char* name) const { return node->Find(name)->Position(); }
    // The invariant after every operation but SetStartPoint.
    void ExpectConsistent(Vec2 start, Vec2 end) const {
        EXPECT_EQ(HandleAt("Start"), start);
        EXPECT_EQ(HandleAt("End"), end);
        EXPECT_EQ(LinePoints(), (std::vector<Vec2>{start, end}));
        EXPECT_EQ(Segment(), (std::vector<Vec2>{start, end}));
    }
};

}  // namespace

TEST_F(MirrorFixture, ADrawnMirrorHasNoLineOrSegmentUntilItsSecondPoint) {
    ASSERT_TRUE(mirror->lineRenderer);  // taken when the object was created
    mirror->SetStartPoint({1, 2});
    EXPECT_EQ(HandleAt("Start"), (Vec2{1, 2}));
    EXPECT_EQ(HandleAt("End"), (Vec2{1, 2}));
    EXPECT_TRUE(LinePoints().empty());
    EXPECT_TRUE(Segment().empty());
    mirror->SetSEndPoint({3, -1});
    ExpectConsistent({1, 2}, {3, -1});
    EXPECT_EQ(mirror->start, (Vec2d{1, 2}));
    EXPECT_EQ(mirror->end, (Vec2d{3, -1}));
}

TEST_F(MirrorFixture, DraggingTheMirrorMovesBothEndsAndAHandleMovesOnlyItsOwn) {
    mirror->SetPosition(Vec2d{0, 0}, Vec2d{2, 1});
    ExpectConsistent({0, 0}, {2, 1});
    // The whole mirror by (1, 2) in three uneven steps: both ends move, length and direction stay.
    const Vec2d steps[] = {{5, 5}, {5.25, 5.5}, {5.5, 6.25}, {6, 7}};
    // Each call gets the previous and the current finger position, and their difference moves the
    // mirror: (5, 5) to (6, 7) adds up to (1, 2). Four positions make three moves, hence the
    // bound.
    for (int i = 0; i + 1 < 4; ++i) mirror->SetPosition(steps[i], steps[i + 1], *node);
    EXPECT_NEAR(mirror->start.x, 1, 1e-12);
    EXPECT_NEAR(mirror->start.y, 2, 1e-12);
    EXPECT_NEAR(mirror->end.x, 3, 1e-12);
    EXPECT_NEAR(mirror->end.y, 3, 1e-12);
    ExpectConsistent({1, 2}, {3, 3});
    // A handle jumps to the finger; the other end stays.
    mirror->SetPosition(Vec2d{9, 9}, Vec2d{-1, 4}, *node->Find("End"));
    // With a handle given, the first position does not matter: End lands on (-1, 4) and is not
    // shifted by the (-10, -5) between the two.
    ExpectConsistent({1, 2}, {-1, 4});
    mirror->SetPosition(Vec2d{0, 0}, Vec2d{0.5, 0.5}, *node->Find("Start"));
    ExpectConsistent({0.5f, 0.5f}, {-1, 4});
}
