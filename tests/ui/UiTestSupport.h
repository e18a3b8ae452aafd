#pragma once
// What the kit's tests share: a screen built under a full-size canvas on a 375 x 812 display and
// laid out, and a node's rect in canvas units.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/Affine2D.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "ui/Containers.h"

namespace ui::test {

// A node's rect in its canvas's units, top-left origin; an empty rect (and a test failure) when
// nothing is at `path`.
inline engine::Rect RectOf(engine::TestApp& app, const std::string& path) {
    engine::Node* node = app.Find(path);
    EXPECT_NE(node, nullptr) << path;
    if (!node) return {};
    const engine::Vec2 a = node->LocalToWorld().Apply(node->LocalRect().Min());
    const engine::Vec2 b = node->LocalToWorld().Apply(node->LocalRect().Max());
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

class KitScreen : public ::testing::Test {
protected:
    // Builds `build` under a full-screen canvas and lays it out.
    void Show(std::function<void(engine::Node& canvas)> build) {
        _app.Scenes().Register("S", [build](engine::Scene& scene) { build(ScreenCanvas(scene)); });
        _app.LoadScene("S");
        _app.Frame();
    }
    engine::TestApp _app;
};

}  // namespace ui::test
