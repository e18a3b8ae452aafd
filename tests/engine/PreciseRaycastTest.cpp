#include <gtest/gtest.h>

#include <cmath>

#include "engine/Canvas.h"
#include "engine/CircleCollider2D.h"
#include "engine/EdgeCollider2D.h"
#include "engine/Node.h"
#include "engine/Physics2D.h"
#include "engine/TestApp.h"

using namespace engine;

namespace {

// A world under a scaled canvas, as the puzzle has it: a node scaled to 37.3 pixels a unit and
// moved off the display's origin, with mirrors given in the world's own coordinates.
struct PreciseFixture : ::testing::Test {
    TestApp app;
    Node* world = nullptr;
    EdgeCollider2D& AddMirror(const std::string& name, Vec2 a, Vec2 b) {
        Node& mirror = world->AddChild(name);
        auto& edge = mirror.AddComponent<EdgeCollider2D>();
        edge.SetPoints({a, b});
        return edge;
    }
    void SetUp() override {
        app.Scenes().Register("World", [this](Scene& s) {
            Node& canvas = s.CreateRoot("Canvas");
            canvas.AddComponent<Canvas>();
            Node& w = canvas.AddChild("World");
            w.SetAnchor({0.5f, 0.5f});
            w.SetSize({0, 0});
            w.SetPosition({13.7f, -21.1f});
            w.SetScale({37.3f, 37.3f});
            world = &w;
        });
        app.LoadScene("World");
    }
};

}  // namespace

TEST_F(PreciseFixture, ReflectionAnglesAreExactInTheWorldsOwnCoordinates) {
    AddMirror("Flat", {-5, 2}, {5, 2});          // horizontal
    AddMirror("Slanted", {8, -1}, {10, 1});      // at 45 degrees
    struct Case {
        Vec2d origin, direction, point, reflected;
    };
    const double s = 1 / std::sqrt(2.0);
    const Case cases[] = {
        {{0, 0}, {0, 1}, {0, 2}, {0, -1}},                   // straight on: straight back
        {{0, 0}, {s, s}, {2, 2}, {s, -s}},                   // 45 degrees in, 45 degrees out
        {{0, 0}, {1, 0}, {9, 0}, {0, 1}},                    // along x onto the slanted mirror: turned down
        {{-3, 0}, {0.6, 0.8}, {-1.5, 2}, {0.6, -0.8}},       // a 3-4-5 ray
    };
    for (const Case& c : cases) {
        auto hits = Physics2D::RaycastAllIn(app.GetApp(), *world, c.origin, c.direction);
        ASSERT_FALSE(hits.empty());
        EXPECT_NEAR(hits[0].point.x, c.point.x, 1e-12);
        EXPECT_NEAR(hits[0].point.y, c.point.y, 1e-12);
        const Vec2d r = Physics2D::Reflect(c.direction.Normalized(), hits[0].normal);
        EXPECT_NEAR(r.x, c.reflected.x, 1e-12);
        EXPECT_NEAR(r.y, c.reflected.y, 1e-12);
        EXPECT_NEAR(r.Length(), 1, 1e-12);
    }
}

TEST_F(PreciseFixture, ARayAtAMirrorsVeryEndHitsItAsTheSegmentAndTiesKeepTreeOrder) {
    // A ray at a slant meets the end of a mirror exactly: it hits, with the segment's normal. (Along
    // (1, 2) the end's parameter comes out one rounding step past 1.)
    AddMirror("Short", {3, 2}, {1, 2});
    auto hits = Physics2D::RaycastAllIn(app.GetApp(), *world, {0, 0}, {1, 2});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].point.x, 1, 1e-12);
    EXPECT_NEAR(hits[0].point.y, 2, 1e-12);
    EXPECT_NEAR(hits[0].normal.x, 0, 1e-12);
    EXPECT_NEAR(hits[0].normal.y, -1, 1e-12);
    world->Find("Short")->SetActive(false);

    // Two mirrors crossing where the ray meets them: both hits, the earlier child first.
    AddMirror("B", {5, -2}, {7, 2});
    AddMirror("A", {5, 2}, {7, -2});
    hits = Physics2D::RaycastAllIn(app.GetApp(), *world, {0, 0}, {1, 0});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].GetNode()->Name(), "B");
    EXPECT_EQ(hits[1].GetNode()->Name(), "A");
    EXPECT_DOUBLE_EQ(hits[0].distance, hits[1].distance);

    // The circle of a flower is hit in double precision too, and layers still filter.
    Node& flower = world->AddChild("Flower");
    flower.SetPosition({0, -4});
    flower.SetLayer(2);
    flower.AddComponent<CircleCollider2D>().SetRadius(0.5f);
    hits = Physics2D::RaycastAllIn(app.GetApp(), *world, {0, 0}, {0, -1}, 100, 1u << 2);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].distance, 3.5, 1e-12);
    EXPECT_TRUE(Physics2D::RaycastAllIn(app.GetApp(), *world, {0, 0}, {0, -1}, 3, 1u << 2).empty());
}
