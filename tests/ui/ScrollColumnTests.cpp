// A scroll column takes the room its column gives it, its rows keep their own heights inside it
// (a list longer than the room is cut at the viewport's edge, drawing and taps alike), and a drag
// brings the rows below the edge into view, where a tap reaches them.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "ui/Kit.h"
#include "ui/ScrollColumn.h"

namespace ui {
namespace {

using engine::Node;

// A column of a 100-unit header, the scroll column and a 100-unit footer on a 375 x 812 display:
// the list gets 812 - 200 units; each row is a 44-unit button that counts its taps.
class ScrollColumnTest : public ::testing::Test {
protected:
    void Show(int rows) {
        _app.Scenes().Register("S", [this, rows](engine::Scene& scene) {
            Node& body = Column(ScreenCanvas(scene), "Body");
            body.StretchToParent();
            Fixed(body.AddChild("Header"), 375, 100);
            Node& content = ScrollColumn(body, "List", "Rows", Box{4});
            ExpandBoth(*content.Parent());
            Fixed(body.AddChild("Footer"), 375, 100);
            for (int i = 0; i < rows; ++i) {
                engine::Button& row = TextButton(content, "Row" + std::to_string(i), "第 " + std::to_string(i) + " 行");
                ExpandWidth(row.GetNode());
                row.OnClick.AddListener([this, i] { _tapped = i; });
            }
        });
        _app.LoadScene("S");
        _app.Frame();
    }
    Node& RowNode(int i) { return *_app.Find("Canvas/Body/List/Rows/Row" + std::to_string(i)); }
    static float Top(const Node& node) {
        const auto corners = node.WorldCorners();
        return std::min(corners[0].y, corners[2].y);
    }

    engine::TestApp _app;
    int _tapped = -1;
};

TEST_F(ScrollColumnTest, ALongListIsCutAtTheViewportAndADragBringsItsLastRowsToATap) {
    Show(20);  // 20 * 44 + 19 * 4 = 956 units of rows in 612 of room
    Node& list = *_app.Find("Canvas/Body/List");
    Node& rows = *_app.Find("Canvas/Body/List/Rows");
    EXPECT_NEAR(list.Height(), 812 - 200, 0.01);
    EXPECT_NEAR(list.Width(), 375, 0.01);
    EXPECT_NEAR(rows.Height(), 20 * 44 + 19 * 4, 0.01);
    EXPECT_NEAR(RowNode(0).Width(), 375, 0.01);
    EXPECT_NEAR(Top(RowNode(0)), 100, 0.01);
    // The last row lies below the viewport, over the footer: a tap there does not reach it.
    Node& last = RowNode(19);
    ASSERT_GT(Top(last), 712);
    _app.Tap(engine::TestApp::CenterOf(last));
    EXPECT_EQ(_tapped, -1);

    // Dragged up by more than the overflow, the list stops at its end, the last row in view.
    _app.Drag({187, 600}, {187, 100}, 10);
    _app.RunFor(1);
    EXPECT_NEAR(Top(last) + 44, 712, 0.5);
    _app.Tap(engine::TestApp::CenterOf(last));
    EXPECT_EQ(_tapped, 19);
}

TEST_F(ScrollColumnTest, AShortListStaysAtTheTopAndDoesNotMove) {
    Show(3);
    EXPECT_NEAR(_app.Find("Canvas/Body/List/Rows")->Height(), 3 * 44 + 2 * 4, 0.01);
    EXPECT_NEAR(Top(RowNode(0)), 100, 0.01);
    _app.Drag({187, 600}, {187, 100}, 10);
    _app.RunFor(1);
    EXPECT_NEAR(Top(RowNode(0)), 100, 0.5);
    _app.Tap(engine::TestApp::CenterOf(RowNode(2)));
    EXPECT_EQ(_tapped, 2);
}

}  // namespace
}  // namespace ui
