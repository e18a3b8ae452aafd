/*
 * Casts rays and tests points against a small scene with a box, a circle, an edge and a box on
 * another layer, and checks hit order, distances, normals and filters. The fixture builds the
 * scene anew for each test, so a test may turn, scale or deactivate a node without affecting the
 * next. The nodes sit on the x axis, so expected numbers follow from position and collider size.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/BoxCollider2D.h"
#include "engine/CircleCollider2D.h"
#include "engine/EdgeCollider2D.h"
#include "engine/Node.h"
#include "engine/Physics2D.h"
#include "engine/TestApp.h"

using namespace engine;

namespace {

// World units outside any canvas: each node sits at its Position.
struct PhysicsFixture : ::testing::Test {
    TestApp app;
    void SetUp() override {
        app.Scenes().Register("Puzzle", [](Scene& s) {
            Node& world = s.CreateRoot("World");
            world.SetSize({0, 0});
            Node& box = world.AddChild("Box");
            box.SetPosition({5, 0});
            box.AddComponent<BoxCollider2D>().SetSize({2, 2});
            Node& circle = world.AddChild("Flower");
            circle.SetPosition({10, 0});
            circle.AddComponent<CircleCollider2D>().SetRadius(1);
            Node& mirror = world.AddChild("Mirror");
            mirror.SetPosition({15, 0});
            auto& edge = mirror.AddComponent<EdgeCollider2D>();
            edge.SetPoints({{0, -2}, {0, 2}});
            // Point queries count this radius (x = 15.1 is inside, 15.3 is not), while the ray
            // tests still expect the hit on the line itself, at 15.
            edge.SetEdgeRadius(0.2f);
            Node& other = world.AddChild("OtherLayer");
            other.SetPosition({7, 0});
            other.SetLayer(3);
            // Added last but spans x 6.75 to 7.25, so the hits come out in order only if they are
            // sorted by distance.
            other.AddComponent<BoxCollider2D>().SetSize({0.5f, 4});
        });
        app.LoadScene("Puzzle");
    }
};

}  // namespace

TEST_F(PhysicsFixture, RaycastAllReturnsEveryHitNearestFirstWithNormals) {
    auto hits = Physics2D::RaycastAll(app.GetApp(), {0, 0}, {1, 0});
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].GetNode()->Name(), "Box");
    EXPECT_NEAR(hits[0].distance, 4, 1e-4);
    EXPECT_NEAR(hits[0].point.x, 4, 1e-4);
    EXPECT_NEAR(hits[0].normal.x, -1, 1e-4);
    EXPECT_EQ(hits[1].GetNode()->Name(), "OtherLayer");
    EXPECT_EQ(hits[2].GetNode()->Name(), "Flower");
    EXPECT_NEAR(hits[2].distance, 9, 1e-4);
    EXPECT_EQ(hits[3].GetNode()->Name(), "Mirror");
    EXPECT_NEAR(hits[3].distance, 15, 1e-4);
    EXPECT_NEAR(hits[3].normal.x, -1, 1e-4);

    // The mask has one bit per layer: bit 0 drops the node on layer 3.
    auto masked = Physics2D::RaycastAll(app.GetApp(), {0, 0}, {1, 0}, 1000, 1u << 0);
    EXPECT_EQ(masked.size(), 3u);
    // Length 5 reaches the box's near face at 4 but not the next shape at 6.75.
    auto shortRay = Physics2D::RaycastAll(app.GetApp(), {0, 0}, {1, 0}, 5);
    EXPECT_EQ(shortRay.size(), 1u);
    auto miss = Physics2D::RaycastAll(app.GetApp(), {0, 5}, {1, 0});
    EXPECT_TRUE(miss.empty());
}

TEST_F(PhysicsFixture, RotatedMirrorReflectsWithItsTurnedNormal) {
    Node* mirror = app.Find("World/Mirror");
    mirror->SetRotation(45);
    // Starts past the flower's far side at 11, so only the mirror is left to hit.
    auto hits = Physics2D::RaycastAll(app.GetApp(), {12, 0}, {1, 0});
    ASSERT_EQ(hits.size(), 1u);
    const Vec2 n = hits[0].normal;
    EXPECT_NEAR(std::fabs(n.x), std::sqrt(0.5f), 1e-4);
    EXPECT_NEAR(std::fabs(n.y), std::sqrt(0.5f), 1e-4);
    EXPECT_LT(n.x, 0);  // facing the ray
    const Vec2 d{1, 0};
    // With n.x = -0.707, d.Dot(n) is -0.707 and r.x = 1 - 0.707 * 1.414 = 0: the ray turns by 90
    // degrees.
    const Vec2 r = d - n * (2 * d.Dot(n));
    EXPECT_NEAR(std::fabs(r.y), 1, 1e-4);
    EXPECT_NEAR(r.x, 0, 1e-4);
}

TEST_F(PhysicsFixture, RayStartingInsideHitsAtZeroAndPointQueriesFindShapes) {
    auto hits = Physics2D::RaycastAll(app.GetApp(), {5, 0}, {1, 0});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].GetNode()->Name(), "Box");
    EXPECT_FLOAT_EQ(hits[0].distance, 0);
    EXPECT_EQ(Physics2D::OverlapPoint(app.GetApp(), {10.5f, 0.5f})->GetNode().Name(), "Flower");
    EXPECT_EQ(Physics2D::OverlapPoint(app.GetApp(), {10, 1.5f}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint(app.GetApp(), {15.1f, 1})->GetNode().Name(), "Mirror");
    EXPECT_EQ(Physics2D::OverlapPoint(app.GetApp(), {15.3f, 1}), nullptr);
    // The node's scale multiplies the radius to 3, which now covers a point 2.5 from the centre.
    app.Find("World/Flower")->SetScale({3, 3});
    EXPECT_NE(Physics2D::OverlapPoint(app.GetApp(), {10, 2.5f}), nullptr);
    app.Find("World/Flower")->SetActive(false);
    EXPECT_EQ(Physics2D::OverlapPoint(app.GetApp(), {10, 0}), nullptr);
}
