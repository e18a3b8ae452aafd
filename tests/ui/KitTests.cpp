// The kit's boxes place children by what they ask for (no coordinates), its controls carry the
// named children screens and scripts find, a segmented control keeps exactly one segment on, an
// overlay keeps taps off what lies beneath, and a list from a template rebuilds its rows.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Affine2D.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "engine/Toggle.h"
#include "engine/ToggleGroup.h"
#include "ui/Kit.h"
#include "ui/UiTestSupport.h"

namespace ui {
namespace {

using engine::Node;

// Builds small screens from the kit's boxes and controls, lays them out on a 375 x 812 display and
// checks the rectangles, the named nodes and what taps do. Each test hands a builder to Show,
// which registers it as a scene, loads the scene and runs a frame; sizes are read only after that,
// because the layout has to run first. Nodes are then found again by path, such as
// Canvas/Body/Header, so the names given in the builder are part of what is tested. Expected
// positions are worked out from the display size, the paddings, the gaps and the fixed sizes.
constexpr float Eps = 0.01f;

using test::RectOf;

class Kit : public test::KitScreen {};

TEST_F(Kit, AColumnStacksFixedChildrenAndItsSpacerTakesTheRest) {
    Show([](Node& canvas) {
        // The first number is the gap between children and the four after it are the padding; the
        // sums below use both.
        Node& body = Column(canvas, "Body", Box{8, {16, 16, 16, 16}});
        body.StretchToParent();
        // -1 leaves the width unasked for, so the header's width comes from ExpandWidth alone: 375
        // - 32 = 343. The footer asks for 100 and is not expanded, so it stays at 100.
        Fixed(body.AddChild("Header"), -1, 48);
        ExpandWidth(*body.Find("Header"));
        Spacer(body);
        Node& footer = body.AddChild("Footer");
        Fixed(footer, 100, 44);
    });
    const engine::Rect header = RectOf(_app, "Canvas/Body/Header");
    const engine::Rect spacer = RectOf(_app, "Canvas/Body/Spacer");
    const engine::Rect footer = RectOf(_app, "Canvas/Body/Footer");
    // Padding on every side; the header fills across, the footer keeps its width.
    EXPECT_NEAR(header.x, 16, Eps);
    EXPECT_NEAR(header.y, 16, Eps);
    EXPECT_NEAR(header.width, 375 - 32, Eps);
    EXPECT_NEAR(header.height, 48, Eps);
    EXPECT_NEAR(footer.width, 100, Eps);
    // The footer sits at the bottom: the spacer took everything between.
    EXPECT_NEAR(footer.y + footer.height, 812 - 16, Eps);
    // Top padding, header and one gap: 16 + 48 + 8 = 72.
    EXPECT_NEAR(spacer.y, 16 + 48 + 8, Eps);
    // Both paddings, the header, the footer and the two gaps of 8 come off the display's height:
    // 812 - 32 - 48 - 44 - 16 = 672.
    EXPECT_NEAR(spacer.height, 812 - 32 - 48 - 44 - 16, Eps);
}

TEST_F(Kit, ARowSharesItsWidthByWeightAndButtonsNeverShrinkBelowATouchTarget) {
    Show([](Node& canvas) {
        Node& row = Row(canvas, "Row", Box{4});
        // The last inset leaves a strip 60 units high. That is more than a touch target, so the
        // height check on the button also shows that the row does not stretch it.
        row.StretchToParent(0, 0, 0, 812 - 60);
        ExpandBoth(row.AddChild("One"), 1);
        ExpandBoth(row.AddChild("Two"), 2);
        TextButton(row, "Go", "去");
    });
    const engine::Rect one = RectOf(_app, "Canvas/Row/One");
    const engine::Rect two = RectOf(_app, "Canvas/Row/Two");
    const engine::Rect go = RectOf(_app, "Canvas/Row/Go");
    EXPECT_GE(go.width, Size::TouchTarget - Eps);
    EXPECT_NEAR(go.height, Size::TouchTarget, Eps);
    // The weights divide only what the button and the gaps leave. With a button 44 wide that is
    // 375 - 44 - 8 = 323, so about 107.7 and 215.3. The tolerance is wider here because an error
    // in the first width counts twice.
    EXPECT_NEAR(two.width, 2 * one.width, 0.05f);
    // The 8 is the two gaps of 4 between three children.
    EXPECT_NEAR(one.width + two.width + go.width + 8, 375, 0.05f);
    // Buttons sized from the caption keep the caption inside them.
    const engine::Rect caption = RectOf(_app, "Canvas/Row/Go/Text");
    EXPECT_GE(caption.x, go.x - Eps);
    EXPECT_LE(caption.x + caption.width, go.x + go.width + Eps);
}

TEST_F(Kit, ControlsCarryTheirNamedChildren) {
    Show([](Node& canvas) {
        Node& column = Column(canvas, "Column");
        column.StretchToParent();
        TextButton(column, "Save", "保存");
        // The dark style names its caption Label where the default style names it Text; scripts
        // that look up a caption by path depend on the difference.
        TextButton(column, "Old", "旧", DarkButton(80));
        IconButton(column, "Close", Icons::Close, Light::PrimaryText);
        // With a caption, the glyph moves one level down, to Icon/Glyph; without one, as in Close,
        // the Icon node carries the glyph itself.
        IconButton(column, "Home", Icons::Home, Light::PrimaryText, "首页");
        ToggleButton(column, "Mirror", "镜像", DarkToggle(60));
        Card(column, "Card");
        EmptyState(canvas, "Empty", Icons::Inbox, "还没有内容");
        TopBar(canvas, "标题", [] {});
    });
    struct Case {
        const char* path;
        bool text;
    };
    // The flag tells whether the node has a Text component. Icons count as text, since they are
    // drawn as glyphs; the checkmark and the divider do not.
    for (const Case& c : std::vector<Case>{{"Canvas/Column/Save/Text", true},
                                           {"Canvas/Column/Old/Label", true},
                                           {"Canvas/Column/Close/Icon", true},
                                           {"Canvas/Column/Home/Icon/Glyph", true},
                                           {"Canvas/Column/Home/Text", true},
                                           {"Canvas/Column/Mirror/Checkmark", false},
                                           {"Canvas/Column/Mirror/Label", true},
                                           {"Canvas/Empty/Icon/Glyph", true},
                                           {"Canvas/Empty/Text", true},
                                           {"Canvas/Top/Title", true},
                                           {"Canvas/Top/Back/Icon", true},
                                           {"Canvas/Top/Divider", false}}) {
        SCOPED_TRACE(c.path);
        Node* node = _app.Find(c.path);
        // Ends the test at the first missing node, because the next line dereferences it.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetComponent<engine::Text>() != nullptr, c.text);
    }
    EXPECT_EQ(_app.Get<engine::Text>("Canvas/Column/Home/Text").Content(), "首页");
    EXPECT_NE(_app.Find("Canvas/Column/Card")->GetComponent<engine::Image>(), nullptr);
    // The top bar sits at the top, the full width, 48 high.
    const engine::Rect top = RectOf(_app, "Canvas/Top");
    EXPECT_NEAR(top.y, 0, Eps);
    EXPECT_NEAR(top.width, 375, Eps);
    EXPECT_NEAR(top.height, Size::TopBar, Eps);
}

TEST_F(Kit, ASegmentedControlKeepsExactlyOneSegmentOn) {
    engine::ToggleGroup* group = nullptr;
    Show([&group](Node& canvas) {
        Node& holder = Column(canvas, "Holder");
        holder.StretchToParent();
        group = &SegmentedControl(holder, "Record", {{"None", "不录"}, {"Screen", "录屏"}, {"Camera", "录像"}},
                                  DarkToggle());
        // The first segment is switched on by hand. The loop then starts with a tap on another
        // one, so it has to see this one go off.
        holder.Find("Record/None")->Get<engine::Toggle>().SetIsOn(true);
    });
    ASSERT_NE(group, nullptr);
    auto on = [&](const char* name) { return _app.Get<engine::Toggle>(std::string("Canvas/Holder/Record/") + name).IsOn(); };
    const std::vector<std::string> names{"None", "Screen", "Camera"};
    // Screen and None are tapped twice in a row: a second tap on the segment that is on must leave
    // it on, where a lone toggle would switch off.
    for (const std::string tapped : {"Screen", "Screen", "Camera", "None", "None"}) {
        SCOPED_TRACE("tap " + tapped);
        _app.Tap("Canvas/Holder/Record/" + tapped);
        _app.Frame();
        // Every segment is compared, not just the tapped one, so a second segment left on fails as
        // well as none on.
        for (const std::string& name : names) EXPECT_EQ(on(name.c_str()), name == tapped) << name;
    }
    // The segments share the row: none is squeezed below a touch target, and their captions
    // stay inside them.
    for (const std::string& name : names) {
        const engine::Rect segment = RectOf(_app, "Canvas/Holder/Record/" + name);
        EXPECT_GE(segment.width, Size::TouchTarget - Eps) << name;
        const engine::Rect caption = RectOf(_app, "Canvas/Holder/Record/" + name + "/Label");
        EXPECT_LE(caption.x + caption.width, segment.x + segment.width + Eps) << name;
    }
}

TEST_F(Kit, AnOverlayTakesTheTapsMeantForWhatLiesBeneath) {
    int clicks = 0;
    Show([&clicks](Node& canvas) {
        Node& column = Column(canvas, "Column");
        column.StretchToParent();
        TextButton(column, "Under", "下面").OnClick.AddListener([&clicks] { ++clicks; });
        // Added after the button's column and switched off at first. The first tap must reach the
        // button, which proves that the path and the listener work; only then does an unchanged
        // count later show that the overlay took the tap.
        Overlay(canvas, "Shade", Dark::Shade).SetActive(false);
    });
    _app.Tap("Canvas/Column/Under");
    _app.Frame();
    EXPECT_EQ(clicks, 1);
    _app.Find("Canvas/Shade")->SetActive(true);
    _app.Frame();
    _app.Tap("Canvas/Column/Under");
    _app.Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Kit, AListFromATemplateRebuildsItsRowsAndKeepsWhatComesBefore) {
    Node* container = nullptr;
    Show([&container](Node& canvas) {
        container = &Column(canvas, "List", Box{4});
        container->StretchToParent();
        Label(*container, "Header", "标题");
        Node& row = TextButton(*container, "RowTemplate", "").GetNode();
        (void)row;
    });
    ASSERT_NE(container, nullptr);
    // Rows start at child index 2: the header is child 0 and the template child 1, and neither may
    // be removed when the list is filled again.
    ListFromTemplate list(*container, *container->Find("RowTemplate"), 2);
    const std::function<void(Node&, const std::string&, std::size_t)> fill = [](Node& row, const std::string& item,
                                                                               std::size_t index) {
        // Writes index and item into the row's caption, so the third row reads "2:c" and a wrong
        // order or a stale row shows up in the text.
        row.Find("Text")->Get<engine::Text>().SetContent(std::to_string(index) + ":" + item);
    };
    EXPECT_EQ(list.Fill<std::string>({"a", "b", "c"}, fill, "Row"), 3u);
    EXPECT_EQ(list.RowCount(), 3u);
    EXPECT_EQ(list.Row(2)->Find("Text")->Get<engine::Text>().Content(), "2:c");
    EXPECT_TRUE(list.Row(0)->ActiveSelf());
    EXPECT_EQ(list.Row(0)->Name(), "Row");
    // A second fill replaces the rows and does not append to them: the header, the template and
    // one new row make 3 children, not 6.
    EXPECT_EQ(list.Fill<std::string>({"z"}, fill), 1u);
    ASSERT_EQ(container->ChildCount(), 3u);
    EXPECT_EQ(container->Child(0)->Name(), "Header");
    EXPECT_FALSE(container->Child(1)->ActiveSelf());  // the template stays, hidden
    EXPECT_EQ(list.Row(0)->Find("Text")->Get<engine::Text>().Content(), "0:z");
    // An index past the last row gives null, so callers must check before they use the row.
    EXPECT_EQ(list.Row(1), nullptr);
    list.Clear();
    EXPECT_EQ(list.RowCount(), 0u);
}

}  // namespace
}  // namespace ui
