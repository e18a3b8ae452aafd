#pragma once
// What the screens' layout tests check on every screen, in each orientation, with the real text
// renderer installed as the app's measurer: every active button is a touch target (44 x 44 units)
// on the screen, and every text lies on the screen and fits its own rect. Nodes in the content of
// a scroll list are reached by scrolling, so they may lie past the screen's edges.

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/Affine2D.h"
#include "engine/App.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"

namespace test::support {

inline constexpr float LayoutSlack = 0.5f;

struct Display {
    int Width, Height;
    const char* Name;
};
inline constexpr Display Upright{375, 812, "upright"};
inline constexpr Display Turned{812, 375, "turned"};

// A node's rect in its canvas's units (one unit per pixel on these displays), top-left origin.
inline engine::Rect RectOf(const engine::Node& node) {
    const engine::Vec2 a = node.LocalToWorld().Apply(node.LocalRect().Min());
    const engine::Vec2 b = node.LocalToWorld().Apply(node.LocalRect().Max());
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Whether the node lies in the content of a scroll list.
inline bool Scrolls(const engine::Node& node) {
    for (const engine::Node* up = node.Parent(); up; up = up->Parent()) {
        const auto* scroll = up->GetComponent<engine::ScrollView>();
        if (scroll && scroll->Content() && (scroll->Content() == &node || node.IsChildOf(*scroll->Content()))) return true;
    }
    return false;
}

struct UsabilityRules {
    // The screen is taller than a turned display and is only checked across.
    bool FoldBelow = false;
    // One-line texts in a scroll list (a row's title) are cut with "…" by design when longer
    // than their row.
    bool ListTitlesMayBeCut = false;
    // Fewer buttons and texts than this means the screen was not there to check.
    int AtLeast = 1;
};

// Checks every active button and text of `scene` on `display`; `what` names the screen in the
// failures.
inline void ExpectUsable(const engine::App& app, engine::Scene& scene, Display display, const std::string& what,
                         UsabilityRules rules = {}) {
    const float slack = LayoutSlack;
    const float w = static_cast<float>(display.Width), h = static_cast<float>(display.Height);
    auto inside = [&](const engine::Rect& r) {
        const bool across = r.x >= -slack && r.x + r.width <= w + slack;
        const bool down = r.y >= -slack && r.y + r.height <= h + slack;
        return across && (rules.FoldBelow || down);
    };
    const std::string where = what + " (" + display.Name + ")";
    int checked = 0;
    for (const auto& root : scene.RootNodes()) {
        for (engine::Button* button : root->GetComponentsInChildren<engine::Button>(false)) {
            const engine::Node& node = button->GetNode();
            const engine::Rect r = RectOf(node);
            ++checked;
            EXPECT_GE(r.width, 44 - slack) << where << ": " << node.Path() << " is too narrow to tap";
            EXPECT_GE(r.height, 44 - slack) << where << ": " << node.Path() << " is too low to tap";
            if (!Scrolls(node)) {
                EXPECT_TRUE(inside(r)) << where << ": " << node.Path() << " lies off the screen";
            }
        }
        for (engine::Text* text : root->GetComponentsInChildren<engine::Text>(false)) {
            if (text->Content().empty() || text->IconFont()) continue;
            const engine::Node& node = text->GetNode();
            const engine::Rect r = RectOf(node);
            ++checked;
            if (!Scrolls(node)) {
                EXPECT_TRUE(inside(r)) << where << ": " << node.Path() << " runs past the screen";
            }
            // The text fits its own rect: a one-line text is not cut with "…", a wrapping text has
            // the height its lines need.
            const float limit = text->Overflow() == engine::TextOverflow::Wrap ? r.width : 0;
            const engine::Vec2 needed = app.MeasureText(*text, limit);
            const bool cutByDesign =
                rules.ListTitlesMayBeCut && Scrolls(node) && text->Overflow() == engine::TextOverflow::Ellipsis;
            if (!cutByDesign) {
                EXPECT_LE(needed.x, r.width + slack) << where << ": \"" << text->Content() << "\" is cut at " << node.Path();
            }
            EXPECT_LE(needed.y, r.height + slack) << where << ": \"" << text->Content() << "\" is cut at " << node.Path();
        }
    }
    EXPECT_GE(checked, rules.AtLeast) << where << ": too little was checked";
}

}  // namespace test::support
