// How the practice screens look, measured on their laid-out nodes with the renderer's own font:
// every caption fits its rect and every control lies on the display in both orientations and with
// each panel open; the settings lists have their titles; the record types are a segmented control
// of full touch targets; the bars carry the dark theme's bar colour.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "platform/camera/SyntheticCamera.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "render/TextRenderer.h"
#include "ui/Theme.h"

namespace practice {
namespace {

// An upright rectangle in display pixels with y growing downwards, so Top is the smaller y and
// Height() comes out positive.
struct Box {
    float Left, Top, Right, Bottom;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    // The comparisons are strict, so boxes that only share an edge do not overlap: spans 0 to 44
    // and 44 to 88 fail on 44 < 44. Neighbouring controls may therefore touch.
    bool Overlaps(const Box& o) const { return Left < o.Right && o.Left < Right && Top < o.Bottom && o.Top < Bottom; }
};

// Starts from the first corner and widens over all of them, so the result does not depend on the
// order in which the corners come, and a turned node gets the upright box around it.
Box BoxOf(const engine::Node& node) {
    const auto corners = node.WorldCorners();
    Box box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const auto& c : corners) {
        box.Left = std::min(box.Left, c.x);
        box.Right = std::max(box.Right, c.x);
        box.Top = std::min(box.Top, c.y);
        box.Bottom = std::max(box.Bottom, c.y);
    }
    return box;
}

// Visits a node before its children and stops at an inactive one, which leaves out its whole
// subtree. Closed panels are therefore not measured; a test has to open a panel first.
void ForEachActive(engine::Node& node, const std::function<void(engine::Node&)>& visit) {
    if (!node.ActiveInHierarchy()) return;
    visit(node);
    for (std::size_t i = 0; i < node.ChildCount(); ++i) ForEachActive(*node.Child(i), visit);
}

// Each test opens a screen with Open(), brings it into the state it wants, steps frames so that
// the layout follows, and then measures nodes with BoxOf() and captions with MeasuredWidth(). The
// boxes and the text widths are both in display pixels, which is what makes them comparable.
class DelayCameraLookTest : public ::testing::Test {
protected:
    // One text renderer serves the whole suite. It is held as a raw pointer after release(), so
    // TearDownTestSuite() has to delete it.
    static void SetUpTestSuite() {
        auto created = render::TextRenderer::Create();
        ASSERT_TRUE(created.Ok()) << created.Error();
        _text = std::move(created).Value().release();
    }
    static void TearDownTestSuite() {
        delete _text;
        _text = nullptr;
    }

    // May be called repeatedly within one test: each call replaces the app and looks the
    // controller up again, so nodes and controllers from an earlier call must not be used
    // afterwards. The scenes are registered before one is loaded by its name.
    void Open(std::string_view screen, int width, int height) {
        _services.Camera = &_camera;
        _app = std::make_unique<engine::TestApp>(width, height);
        RegisterScenes(_app->Scenes(), _services);
        _app->LoadScene(screen);
        _controller = &_app->Find("Canvas")->Get<DelayCameraController>();
        _app->Frames(3);
    }
    // Takes a path below the Canvas. EXPECT_NE is used because the ASSERT macros only work in
    // functions returning void; it prints the path that was not found.
    engine::Node& Node(std::string_view path) {
        auto* node = _app->Find(std::string("Canvas/") + std::string(path));
        EXPECT_NE(node, nullptr) << path;
        return *node;
    }
    // The display in pixels; the test apps' displays have one unit per pixel along the short side.
    Box Display() {
        const auto size = _app->GetApp().DisplaySize();
        return {0, 0, size.x, size.y};
    }
    // The layout is 375 units along the short side, however the display is turned: 375x812 and
    // 812x375 give 1, and 390x844 gives 1.04.
    float PixelsPerUnit() {
        const auto size = _app->GetApp().DisplaySize();
        return std::min(size.x, size.y) / 375.0f;
    }
    // Measures at the pixel size the caption has on this display, rounded to a whole pixel: font
    // size 20 at 1.04 pixels per unit is 20.8, measured at 21.
    int MeasuredWidth(const engine::Text& text) {
        return _text->MeasureWidth(text.Content(), static_cast<int>(std::lround(text.FontSize() * PixelsPerUnit())), text.Bold(),
                                   text.IconFont());
    }
    // Every shown caption of the screen (the remote-camera panel's content is its own part's)
    // fits its rect and lies on the display.
    void ExpectEverythingFits(const std::string& what) {
        SCOPED_TRACE(what);
        const Box display = Display();
        int checked = 0;
        ForEachActive(*_app->Find("Canvas"), [&](engine::Node& node) {
            if (node.Name() == "RTCCameraSelect") return;
            auto* text = node.GetComponent<engine::Text>();
            const bool control = node.GetComponent<engine::Button>() || node.GetComponent<engine::Toggle>();
            // Buttons and toggles are checked for their position even without a caption; other
            // nodes count only when they hold a non-empty text.
            if ((!text || text->Content().empty()) && !control) return;
            const Box box = BoxOf(node);
            // Half a pixel of tolerance here and below absorbs rounding in the layout.
            EXPECT_GE(box.Left, display.Left - 0.5f) << node.Path();
            EXPECT_GE(box.Top, display.Top - 0.5f) << node.Path();
            EXPECT_LE(box.Right, display.Right + 0.5f) << node.Path();
            EXPECT_LE(box.Bottom, display.Bottom + 0.5f) << node.Path();
            if (text && !text->Content().empty()) {
                // Compares the full width of the content with the rect, so a caption has to fit on
                // a single line.
                EXPECT_LE(MeasuredWidth(*text), box.Width() + 0.5f) << node.Path() << " \"" << text->Content() << "\"";
                ++checked;
            }
        });
        // Guards against passing on nothing: if the screen had not loaded or its texts were
        // hidden, the walk would find no captions and no check above would fail.
        EXPECT_GT(checked, 20);
        // The pictures' areas share the display between them, whichever way it is turned.
        for (const char* area : {"Main/VideoImageContainer", "Main/Divider", "Main/CameraContainer"}) {
            const Box box = BoxOf(Node(area));
            EXPECT_GE(box.Left, display.Left - 0.5f) << area;
            EXPECT_GE(box.Top, display.Top - 0.5f) << area;
            EXPECT_LE(box.Right, display.Right + 0.5f) << area;
            EXPECT_LE(box.Bottom, display.Bottom + 0.5f) << area;
        }
    }

    inline static render::TextRenderer* _text = nullptr;
    // Members are destroyed in reverse order, so the app goes before the services and the camera
    // that its screen was given. Keep _app declared after them.
    platform::SyntheticCamera _camera;
    PracticeServices _services;
    std::unique_ptr<engine::TestApp> _app;
    DelayCameraController* _controller = nullptr;
};

TEST_F(DelayCameraLookTest, EveryCaptionFitsAndEveryControlIsOnTheDisplayInBothOrientationsWithEachPanel) {
    struct Screen {
        std::string_view Name;
        int Width, Height;
    } screens[] = {{DelayCameraSceneName, 375, 812},
                   {DelayCameraSceneName, 812, 375},
                   {DelayCameraAudioSceneName, 390, 844},
                   {DelayCameraAudioSceneName, 844, 390}};
    // Two displays, each upright and turned, so both pixel scales, 1 and 1.04, are covered. The
    // panels are shown one after another in the same app, each put away before the next is
    // measured.
    for (const Screen& screen : screens) {
        const std::string what = std::string(screen.Name) + " " + std::to_string(screen.Width) + "x" + std::to_string(screen.Height);
        Open(screen.Name, screen.Width, screen.Height);
        ExpectEverythingFits(what + ", bars");
        _controller->OpenSettingsPanel();
        _app->Frames(2);
        ExpectEverythingFits(what + ", settings panel");
        _controller->CloseSettingsPanel();
        _controller->ChangeResolution();
        _app->Frames(2);
        ExpectEverythingFits(what + ", resolution list");
        // Hidden directly on its node, without choosing a size, so that the screen's selection
        // stays as it was.
        Node("ResolutionPanel").SetActive(false);
        // The finish panel as it shows a recording: its picture, timeline and three buttons.
        Node("FinishPanelShade").SetActive(true);
        Node("FinishPanel").SetActive(true);
        Node("FinishPanel/VideoContainer").SetActive(true);
        _app->Frames(2);
        ExpectEverythingFits(what + ", finish panel");
    }
}

TEST_F(DelayCameraLookTest, EachSettingsListHasItsTitleRightAboveIt) {
    Open(DelayCameraSceneName, 375, 812);
    _controller->OpenSettingsPanel();
    _app->Frames(2);
    struct Row {
        const char* Title;
        const char* List;
        const char* Text;
    } rows[] = {{"PlaybackSpeedTitle", "PlaybackSpeedOptionsSelect", "播放速度"},
                {"PlayOrderTitle", "PlayOrderSelect", "播放顺序"},
                {"RecordOrderTitle", "RecordOrderSelect", "录制方式"},
                {"AlignAtTitle", "AlignAtSelect", "按钮位置"}};
    // The first title is compared with the panel's top edge, each later one with the bottom of the
    // list before it, so the loop also proves the rows' order from top to bottom.
    float previousBottom = BoxOf(Node("SettingsPanel")).Top;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.List);
        engine::Node& title = Node(std::string("SettingsPanel/") + row.Title);
        engine::Node& list = Node(std::string("SettingsPanel/") + row.List);
        EXPECT_EQ(title.Get<engine::Text>().Content(), row.Text);
        const Box titleBox = BoxOf(title), listBox = BoxOf(list);
        // Between the list before and its own list, nearer its own, and as wide as it.
        EXPECT_GE(titleBox.Top, previousBottom);
        EXPECT_LE(titleBox.Bottom, listBox.Top);
        // At 375 wide one unit is one pixel, so the gap is limited to under 8 in both.
        EXPECT_LT(listBox.Top - titleBox.Bottom, 8);
        EXPECT_FLOAT_EQ(titleBox.Left, listBox.Left);
        previousBottom = listBox.Bottom;
    }
}

TEST_F(DelayCameraLookTest, TheRecordTypesAreThreeFullSizeSegmentsOnALineOfTheirOwn) {
    for (const auto size : {engine::Vec2{375, 812}, engine::Vec2{812, 375}}) {
        SCOPED_TRACE(size.x);
        Open(DelayCameraSceneName, static_cast<int>(size.x), static_cast<int>(size.y));
        engine::Node& types = Node("BottomMenuPanel/Controls/RecordTypeContainer");
        // An ASSERT, because the loops below index three children.
        ASSERT_EQ(types.ChildCount(), 3u);
        std::vector<Box> segments;
        for (std::size_t i = 0; i < 3; ++i) {
            engine::Node& segment = *types.Child(i);
            ASSERT_NE(segment.GetComponent<engine::Toggle>(), nullptr);
            segments.push_back(BoxOf(segment));
            EXPECT_GE(segments.back().Width(), ui::Size::TouchTarget);
            EXPECT_GE(segments.back().Height(), ui::Size::TouchTarget);
            EXPECT_LE(MeasuredWidth(segment.Find("Label")->Get<engine::Text>()), segments.back().Width());
        }
        // Side by side, left to right, on one line.
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_GE(segments[i].Left, segments[i - 1].Right);
            EXPECT_FLOAT_EQ(segments[i].Top, segments[0].Top);
        }
        // Inside the bottom bar, clear of the timeline and of every other control.
        const Box bar = BoxOf(Node("BottomMenuPanel"));
        for (const Box& segment : segments) {
            EXPECT_GE(segment.Top, bar.Top);
            EXPECT_LE(segment.Bottom, bar.Bottom);
            EXPECT_FALSE(segment.Overlaps(BoxOf(Node("BottomMenuPanel/Timeline"))));
            engine::Node& controls = Node("BottomMenuPanel/Controls");
            for (std::size_t i = 0; i < controls.ChildCount(); ++i) {
                // The segments lie inside their own container, which is itself a child of Controls
                // and would count as an overlap.
                if (controls.Child(i) == &types) continue;
                EXPECT_FALSE(segment.Overlaps(BoxOf(*controls.Child(i)))) << controls.Child(i)->Name();
            }
        }
        // One choice: a tap on a segment turns the others off.
        _app->Tap(engine::TestApp::CenterOf(*types.Child(2)));
        // The last segment is tapped because the screen opens with the first one on, so the tap
        // has to change both. It comes after the measuring, on the laid-out centre.
        EXPECT_TRUE(types.Child(2)->Get<engine::Toggle>().IsOn());
        EXPECT_FALSE(types.Child(0)->Get<engine::Toggle>().IsOn());
        EXPECT_FALSE(types.Child(1)->Get<engine::Toggle>().IsOn());
    }
}

TEST_F(DelayCameraLookTest, TheBarsLieOnTheDarkBarColourAcrossTheWholeDisplay) {
    Open(DelayCameraSceneName, 812, 375);
    const Box display = Display();
    for (const char* name : {"TopMenuPanel", "CameraMenuPanel", "BottomMenuPanel"}) {
        SCOPED_TRACE(name);
        engine::Node& bar = Node(name);
        auto* background = bar.GetComponent<engine::Image>();
        ASSERT_NE(background, nullptr);
        // The colour is checked against the literal and the theme constant: changing the constant
        // alone fails here, while a bar that stops using it fails on both lines.
        EXPECT_EQ(background->GetColor(), engine::Color::Rgb(28, 28, 30, 0.8f));
        EXPECT_EQ(background->GetColor(), ui::Dark::Bar);
        const Box box = BoxOf(bar);
        EXPECT_FLOAT_EQ(box.Left, display.Left);
        EXPECT_FLOAT_EQ(box.Right, display.Right);
        // Its controls lie on it, so none stands on the bare video.
        ForEachActive(bar, [&](engine::Node& node) {
            if (!node.GetComponent<engine::Button>() && !node.GetComponent<engine::Toggle>()) return;
            const Box control = BoxOf(node);
            // Only the vertical edges need comparing, as the bar was just shown to span the
            // display from left to right.
            EXPECT_GE(control.Top, box.Top - 0.5f) << node.Path();
            EXPECT_LE(control.Bottom, box.Bottom + 0.5f) << node.Path();
        });
    }
}

}  // namespace
}  // namespace practice
