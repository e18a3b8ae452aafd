// The kit's scroll lists grow with their rows along the scrolling axis and fill the viewport
// across, keep taps off rows scrolled out of a clipping viewport and show rows past the edges of
// one that does not clip; a spacer stretches its box along the box's axis only; a badge sits on
// its icon's corner wherever the parent is laid out.

#include <string>

#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/TestApp.h"
#include "ui/Kit.h"

namespace ui {
namespace {

using engine::Node;

constexpr float Eps = 0.01f;

engine::Rect RectOf(engine::TestApp& app, const std::string& path) {
    Node* node = app.Find(path);
    EXPECT_NE(node, nullptr) << path;
    if (!node) return {};
    const engine::Vec2 a = node->LocalToWorld().Apply(node->LocalRect().Min());
    const engine::Vec2 b = node->LocalToWorld().Apply(node->LocalRect().Max());
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

class Lists : public ::testing::Test {
protected:
    void Show(std::function<void(Node& canvas)> build) {
        _app.Scenes().Register("S", [build](engine::Scene& scene) { build(ScreenCanvas(scene)); });
        _app.LoadScene("S");
        _app.Frame();
    }
    engine::TestApp _app;
    int _taps[20] = {};
};

TEST_F(Lists, AVerticalListGrowsWithItsRowsAndTapsReachOnlyTheRowsInItsViewport) {
    Show([this](Node& canvas) {
        Node& body = Column(canvas, "Body", Box{0, {16, 16, 100, 0}});
        body.StretchToParent();
        ScrollList list = ScrollList::Make(body, "List", "Content", ScrollList::Vertical, Box{2});
        ExpandWidth(list.Viewport);
        Fixed(list.Viewport, -1, 200);
        for (int i = 0; i < 20; ++i) {
            Node& row = list.Content.AddChild("Row" + std::to_string(i));
            ExpandWidth(row);
            Fixed(row, -1, 48);
            row.AddComponent<engine::Image>();
            row.AddComponent<engine::Button>().OnClick.AddListener([this, i] { ++_taps[i]; });
        }
    });
    const engine::Rect viewport = RectOf(_app, "Canvas/Body/List");
    const engine::Rect content = RectOf(_app, "Canvas/Body/List/Content");
    EXPECT_NEAR(viewport.width, 375 - 32, Eps);
    EXPECT_NEAR(viewport.height, 200, Eps);
    EXPECT_NEAR(content.width, viewport.width, Eps);
    EXPECT_NEAR(content.height, 20 * 48 + 19 * 2, Eps);
    EXPECT_NEAR(content.y, viewport.y, Eps);
    EXPECT_NEAR(RectOf(_app, "Canvas/Body/List/Content/Row3").y, viewport.y + 3 * 50, Eps);
    EXPECT_TRUE(_app.Find("Canvas/Body/List")->Get<engine::RectMask>().Enabled());

    _app.Tap("Canvas/Body/List/Content/Row1");
    EXPECT_EQ(_taps[1], 1);
    // Row 5 lies below the viewport: the tap at its centre reaches nothing of the list.
    _app.Tap("Canvas/Body/List/Content/Row5");
    EXPECT_EQ(_taps[5], 0);
    // Scrolled by a drag, the content moves up inside the viewport.
    const engine::Vec2 from = _app.CenterOf("Canvas/Body/List");
    _app.Drag(from, {from.x, from.y - 120}, 10);
    _app.Frames(30);
    EXPECT_LT(RectOf(_app, "Canvas/Body/List/Content").y, viewport.y - 50);
}

TEST_F(Lists, AHorizontalRowThatDoesNotClipShowsAndTakesTapsPastItsEdges) {
    Show([this](Node& canvas) {
        Node& body = Column(canvas, "Body", Box{0, {16, 16, 100, 0}});
        body.StretchToParent();
        ScrollList row = ScrollList::Make(body, "CardRow", "Cards", ScrollList::Horizontal, Box{12}, false);
        ExpandWidth(row.Viewport);
        Fixed(row.Viewport, -1, 160);
        for (int i = 0; i < 4; ++i) {
            Node& card = row.Content.AddChild("Card" + std::to_string(i));
            Fixed(card, 165, 160);
            card.AddComponent<engine::Image>();
            card.AddComponent<engine::Button>().OnClick.AddListener([this, i] { ++_taps[i]; });
        }
    });
    const engine::Rect viewport = RectOf(_app, "Canvas/Body/CardRow");
    const engine::Rect content = RectOf(_app, "Canvas/Body/CardRow/Cards");
    EXPECT_NEAR(content.width, 4 * 165 + 3 * 12, Eps);
    EXPECT_NEAR(content.height, 160, Eps);
    EXPECT_NEAR(content.x, viewport.x, Eps);
    // The scroll view found a mask and left it switched off.
    ASSERT_NE(_app.Find("Canvas/Body/CardRow")->GetComponent<engine::RectMask>(), nullptr);
    EXPECT_FALSE(_app.Find("Canvas/Body/CardRow")->Get<engine::RectMask>().Enabled());
    // The third card starts inside the screen but past the row's right edge, and takes a tap
    // there.
    const engine::Rect third = RectOf(_app, "Canvas/Body/CardRow/Cards/Card2");
    ASSERT_GT(third.x, viewport.x + viewport.width);
    ASSERT_LT(third.x + 2, 375);
    _app.Tap({third.x + 2, third.y + 80});
    EXPECT_EQ(_taps[2], 1);
}

TEST_F(Lists, ASpacerStretchesItsBoxAlongTheBoxsAxisOnly) {
    Show([](Node& canvas) {
        Node& column = Column(canvas, "Column", Box{0, {}, engine::TextAlignment::UpperLeft});
        column.StretchToParent();
        // A row with a spacer between two buttons: it fills the column's width (asked for), but
        // keeps its buttons' height.
        Node& row = Row(column, "Row");
        ExpandWidth(row);
        TextButton(row, "Left", "左");
        Spacer(row);
        TextButton(row, "Right", "右");
        // A column with a spacer inside a row keeps its own width.
        Node& across = Row(column, "Across");
        ExpandWidth(across);
        Node& inner = Column(across, "Inner");
        Fixed(inner.AddChild("Box"), 40, 40);
        Spacer(inner);
    });
    const engine::Rect row = RectOf(_app, "Canvas/Column/Row");
    EXPECT_NEAR(row.width, 375, Eps);
    EXPECT_NEAR(row.height, Size::TouchTarget, Eps);
    EXPECT_NEAR(RectOf(_app, "Canvas/Column/Row/Right").x + RectOf(_app, "Canvas/Column/Row/Right").width, 375, Eps);
    EXPECT_NEAR(RectOf(_app, "Canvas/Column/Across/Inner").width, 40, Eps);
}

TEST_F(Lists, ABadgeSitsOnTheTopRightCornerOfItsIconAndTakesNoTaps) {
    Show([](Node& canvas) {
        Node& row = Row(canvas, "Tabs");
        row.StretchToParent(0, 700, 0, 56);
        for (const char* name : {"A", "B"}) {
            Node& tab = row.AddChild(name);
            ExpandBoth(tab);
            Badge(tab, "Dot", Light::Accent, 6);
        }
    });
    for (const char* name : {"A", "B"}) {
        const engine::Rect tab = RectOf(_app, std::string("Canvas/Tabs/") + name);
        const engine::Rect dot = RectOf(_app, std::string("Canvas/Tabs/") + name + "/Dot");
        EXPECT_NEAR(dot.width, 8, Eps);
        // The dot's centre is just right of the icon's right edge, at its top.
        EXPECT_NEAR(dot.x + 4, tab.x + tab.width / 2 + FontSize::Icon / 2 + 2, Eps) << name;
        EXPECT_NEAR(dot.y + 4, tab.y + 6 + 4, Eps) << name;
        EXPECT_FALSE(_app.Get<engine::Image>(std::string("Canvas/Tabs/") + name + "/Dot").RaycastTarget());
    }
}

}  // namespace
}  // namespace ui
