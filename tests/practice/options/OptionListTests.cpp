// The four option lists, the rows a list element builds from its template, the two row colours,
// the initial marks of a practice screen and taps on rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "practice/options/OptionProvider.h"
#include "practice/options/OptionSelectController.h"

namespace {

using ui::BindItem;
using practice::OptionProvider;
using ui::OptionRowColors;
using practice::OptionSelectController;
using service::AlignAt;
using service::PlayModel;
using service::RecordType;

// Holds copies of what a row shows, not references into its nodes, so the values stay usable after
// a tap has rebuilt the rows.
struct Row {
    std::string text;
    bool dark;  // selected colours: near-black background, white text
};

// Builds a one-list scene in its own app. The constructor registers the scene's builder and then
// loads the scene; the builder fills in `list`, which is null until then. The builder captures
// `this`, so a fixture has to stay where it was constructed. The option items are shared by all
// fixtures, so a new one does not reset the marks.
struct ListFixture {
    engine::TestApp t;
    OptionSelectController* list = nullptr;

    ListFixture() {
        t.Scenes().Register("Settings", [this](engine::Scene& scene) {
            engine::Node& canvas = scene.CreateRoot("Canvas");
            canvas.AddComponent<engine::Canvas>();
            engine::Node& panel = canvas.AddChild("SettingsPanel");
            // The template hangs under the panel, beside the list and not inside it, so the
            // children of the list's node are just the built rows and can be counted.
            engine::Node& templ = OptionSelectController::MakeRowTemplate(panel);
            engine::Node& speed = panel.AddChild("SpeedList");
            list = &speed.AddComponent<OptionSelectController>();
            list->ItemTemplate = templ;
        });
        t.LoadScene("Settings");
    }
    // Rows are direct children of the node that carries the list component.
    engine::Node& Rows() { return list->GetNode(); }
    // Reads each row back from its nodes and checks it on the way. The checks are EXPECTs, so a
    // row with wrong colours is reported and the remaining rows are still read.
    std::vector<Row> Read() {
        std::vector<Row> rows;
        for (const auto& row : Rows().Children()) {
            const auto& background = row->Get<engine::Image>();
            const auto& text = row->Find("Text")->Get<engine::Text>();
            // The background alone decides whether a row counts as selected. Any other colour
            // counts as normal here and is then compared with the normal background below, so a
            // third colour fails.
            const bool dark = background.GetColor() == OptionRowColors::SelectedBackground;
            // Each row's colours are one of the two pairs, never mixed.
            EXPECT_EQ(text.GetColor(), dark ? OptionRowColors::SelectedText : OptionRowColors::NormalText) << text.Content();
            if (!dark) {
                EXPECT_EQ(background.GetColor(), OptionRowColors::NormalBackground) << text.Content();
            }
            EXPECT_TRUE(row->ActiveSelf()) << "rows are shown although the template is inactive";
            rows.push_back({text.Content(), dark});
        }
        return rows;
    }
    // Returns all dark rows, not the first one, so comparing with a one-element list also proves
    // that no second row is marked. Going through Read repeats the colour checks at each call.
    std::vector<std::string> Selected() {
        std::vector<std::string> selected;
        for (const auto& row : Read())
            if (row.dark) selected.push_back(row.text);
        return selected;
    }
    // Clicks the button directly, without a pointer position, because the rows overlap in this
    // scene and a touch would reach the topmost one.
    void TapRow(const std::string& text) {
        for (const auto& row : Rows().Children()) {
            if (row->Find("Text")->Get<engine::Text>().Content() == text) {
                row->Get<engine::Button>().Click();
                // Leave at once: the click rebuilds the rows, so the children this loop walks over
                // are no longer the same.
                return;
            }
        }
        ADD_FAILURE() << "no row " << text;
    }
};

// Joins id and text of each item into one string, so a wrong order, a missing item and a changed
// label all fail the same comparison.
TEST(OptionProvider, TheFourListsInOrder) {
    auto ids = [](const auto& items) {
        std::string out;
        for (const auto& i : items) out += i.Id + "=" + i.Text + ";";
        return out;
    };
    EXPECT_EQ(ids(OptionProvider::PlaybackSpeedOptions()),
              "1=0.25;2=0.5;3=0.75;4=1;5=1.25;6=1.5;7=1.75;8=2;");
    EXPECT_EQ(ids(OptionProvider::PlayModelOptions()), "1=循环播放;2=顺序播放;");
    EXPECT_EQ(ids(OptionProvider::RecordTypeOptions()), "1=摄像机;2=屏幕;");
    // The order is that of display, not of the ids: 2, 0, 1.
    EXPECT_EQ(ids(OptionProvider::AlignAtOptions()), "2=顶部;0=居中;1=底部;");

    const std::vector<float> speeds = {0.25f, 0.5f, 0.75f, 1, 1.25f, 1.5f, 1.75f, 2};
    // Values are checked apart from the labels, since the label is text and the value is what a
    // tap reports: index 5 has id 6, text "1.5" and value 1.5.
    for (std::size_t i = 0; i < speeds.size(); ++i) EXPECT_FLOAT_EQ(OptionProvider::PlaybackSpeedOptions()[i].Value, speeds[i]);
    EXPECT_EQ(OptionProvider::PlayModelOptions()[1].Value, PlayModel::Order);
    EXPECT_EQ(OptionProvider::RecordTypeOptions()[0].Value, RecordType::Camera) << "id 1 is Camera (value 2)";
    EXPECT_EQ(OptionProvider::AlignAtOptions()[0].Value, AlignAt::Top);
    // The lists are made once: the same items on every call.
    EXPECT_EQ(&OptionProvider::PlaybackSpeedOptions()[0], &OptionProvider::PlaybackSpeedOptions()[0]);
    // Random exists as a play mode but is not offered; the last test relies on this to ask for a
    // value without a row.
    for (const auto& item : OptionProvider::PlayModelOptions()) EXPECT_NE(item.Value, PlayModel::Random);
}

TEST(OptionSelectController, SpeedListShowsEightRowsWithOneSelected) {
    ListFixture f;
    // Takes no speed, yet also puts the speed mark back on "1". Marks live in the shared items, so
    // without this call the result would depend on which test ran before.
    OptionProvider::MarkInitialSelection(PlayModel::Loop, RecordType::Screen);
    f.list->Init<float>(OptionProvider::PlaybackSpeedOptions(), [](BindItem<float>&) {});
    const auto rows = f.Read();
    ASSERT_EQ(rows.size(), 8u);
    const std::vector<std::string> texts = {"0.25", "0.5", "0.75", "1", "1.25", "1.5", "1.75", "2"};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].text, texts[i]);
    EXPECT_EQ(f.Selected(), std::vector<std::string>{"1"});

    // Init again rebuilds instead of adding rows.
    f.list->Init<float>(OptionProvider::PlaybackSpeedOptions(), [](BindItem<float>&) {});
    // Appending would give 16 rows here.
    EXPECT_EQ(f.Rows().ChildCount(), 8u);
}

TEST(OptionSelectController, ATapMarksTheRowAloneRebuildsAndReports) {
    ListFixture f;
    OptionProvider::MarkInitialSelection(PlayModel::Loop, RecordType::Screen);
    std::vector<float> reported;
    std::vector<std::string> selectedWhenReported;
    // The callback reads the rows while the tap is still being handled, which fixes the order:
    // mark, rebuild, report.
    f.list->Init<float>(OptionProvider::PlaybackSpeedOptions(), [&](BindItem<float>& item) {
        reported.push_back(item.Value);
        selectedWhenReported = f.Selected();  // the rows are rebuilt before the report
    });
    // Index 5 is the "1.5" row, the one tapped next. The weak reference turns null once that node
    // is destroyed, which tells a rebuild from a mere recolouring.
    engine::Weak<engine::Node> oldRow(f.Rows().Child(5));
    f.TapRow("1.5");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FLOAT_EQ(reported[0], 1.5f);
    EXPECT_EQ(selectedWhenReported, std::vector<std::string>{"1.5"});
    EXPECT_EQ(f.Selected(), std::vector<std::string>{"1.5"});
    EXPECT_EQ(oldRow.Get(), nullptr) << "the rows were rebuilt";
    EXPECT_EQ(f.Rows().ChildCount(), 8u);

    // Tapping it again reports it again and changes nothing visible.
    f.TapRow("1.5");
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_FLOAT_EQ(reported[1], 1.5f);
    EXPECT_EQ(f.Selected(), std::vector<std::string>{"1.5"});

    // The mark stays on the shared list until the next screen marks it again.
    EXPECT_TRUE(OptionProvider::PlaybackSpeedOptions()[5].IsSelected);
    // Without this call the second fixture would open with "1.5" marked, although its app and rows
    // are new.
    OptionProvider::MarkInitialSelection(PlayModel::Loop, RecordType::Screen);
    ListFixture reopened;
    reopened.list->Init<float>(OptionProvider::PlaybackSpeedOptions(), [](BindItem<float>&) {});
    EXPECT_EQ(reopened.Selected(), std::vector<std::string>{"1"});
}

// Sends a touch at a screen position through hit testing to the button, the part that TapRow
// leaves out.
TEST(OptionSelectController, ATapThroughTheEventSystemReachesTheRow) {
    ListFixture f;
    OptionProvider::MarkInitialSelection(PlayModel::Loop, RecordType::Screen);
    float reported = 0;
    f.list->Init<float>(OptionProvider::PlaybackSpeedOptions(), [&](BindItem<float>& item) { reported = item.Value; });
    // Rows overlap without a layout group; the last row ("2") is drawn on top and takes the tap.
    f.t.Tap(engine::TestApp::CenterOf(*f.Rows().Child(7)));
    EXPECT_FLOAT_EQ(reported, 2.0f);
    EXPECT_EQ(f.Selected(), std::vector<std::string>{"2"});
}

// The second case also shows that marking clears the earlier mark: had Order stayed marked when
// Loop was chosen, Selected would return two texts.
TEST(OptionSelectController, InitialMarksFollowTheStoredChoices) {
    struct Case {
        PlayModel playModel;
        RecordType recordType;
        std::string playText, recordText;
    };
    for (const Case& c : {Case{PlayModel::Order, RecordType::Camera, "顺序播放", "摄像机"},
                          Case{PlayModel::Loop, RecordType::Screen, "循环播放", "屏幕"}}) {
        OptionProvider::MarkInitialSelection(c.playModel, c.recordType);
        // One fixture per list, because each has a single list node, and Init on it would replace
        // the rows of the list before.
        ListFixture play, record, align;
        play.list->Init<PlayModel>(OptionProvider::PlayModelOptions(), [](BindItem<PlayModel>&) {});
        record.list->Init<RecordType>(OptionProvider::RecordTypeOptions(), [](BindItem<RecordType>&) {});
        align.list->Init<AlignAt>(OptionProvider::AlignAtOptions(), [](BindItem<AlignAt>&) {});
        EXPECT_EQ(play.Selected(), std::vector<std::string>{c.playText});
        EXPECT_EQ(record.Selected(), std::vector<std::string>{c.recordText});
        // The alignment is not passed to MarkInitialSelection; its mark is on the bottom entry in
        // both cases.
        EXPECT_EQ(align.Selected(), std::vector<std::string>{"底部"});
    }
    // A value no list offers leaves that list without a mark.
    EXPECT_FALSE(OptionProvider::MarkSelected(OptionProvider::PlayModelOptions(), PlayModel::Random));
    // The loop above left Loop marked, so this shows that a failed MarkSelected still clears the
    // old mark.
    for (const auto& item : OptionProvider::PlayModelOptions()) EXPECT_FALSE(item.IsSelected);
}

}  // namespace
