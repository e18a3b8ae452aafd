// The two message screens as a user sees them, measured and drawn by the real renderer, upright
// and turned (375 x 812 and 812 x 375), with a filled inbox and a thread from the service on
// loopback: every button is a touch target of at least 44 x 44 units, nothing that does not
// scroll lies past the screen's edges, no text is cut short in its own rect, and the two sides of
// a thread sit at the two sides of the screen. With STEPBACK_LAYOUT_SHOTS set to a folder the
// tests also write the frames they measured there as PNG pictures, for a person to look at.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "support/DrawnScreens.h"
#include "support/ScreenUsability.h"
#include "MessageTestSupport.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/ScrollView.h"
#include "render/OffscreenTarget.h"
#include "render/PngWriter.h"
#include "render/Renderer.h"
#include "service/web/WebRequestHelper.h"
#include "ui/Kit.h"
#include "ui/UserPicture.h"

namespace community::testing {
namespace {

using test::support::Display;
using test::support::RectOf;
using test::support::Turned;
using test::support::Upright;
constexpr float Slack = test::support::LayoutSlack;

class MessageLayout : public test::support::DrawnScreens<MessageTest> {
protected:
    // A row's one-line title is cut with "…" by design when it is longer than the row.
    void ExpectUsable(engine::Scene& scene, const std::string& what) {
        test::support::UsabilityRules rules;
        rules.ListTitlesMayBeCut = true;
        DrawnScreens::ExpectUsable(scene, what, rules);
    }
};

TEST_F(MessageLayout, TheInboxAndAThreadAreUsableUprightAndTurned) {
    const service::User me = Person("layout-me");
    const service::User coach = Person("layout-coach");
    const std::string thread = Write(coach, me, "你好！这周的练习计划发给你了，记得每天热身十分钟。");
    Answer(me, thread, "收到，谢谢教练");
    Answer(coach, thread, "明天早上七点，我们一起做一遍全身燃脂，动作不标准的地方我会再提醒你。");
    Answer(coach, thread, "加油");
    const service::Message record = Thread(me, thread);
    for (const Display display : {Upright, Turned}) {
        Restart(display);
        SignInOnTheApp(me);
        engine::Scene& inbox = _app->LoadScene("Message");
        ASSERT_TRUE(FramesUntil([&] {
            engine::Node* list = In("Message", "Canvas/Page/List/MessageContainer");
            return list && list->ChildCount() == 3;
        }));
        _app->Frames(3);
        Shot("messages");
        ExpectUsable(inbox, "the inbox");
        // The list runs to the display's foot under the tab bar, and its rows keep the bar's
        // height free at their end, so the last one scrolls out from under the bar.
        const engine::Rect list = RectOf(*inbox.Find("Canvas/Page/List"));
        EXPECT_NEAR(list.y + list.height, display.Height, Slack);
        EXPECT_GE(inbox.Find("Canvas/Page/List/MessageContainer")->Get<engine::HVLayoutGroup>().GetPadding().bottom, 56.0f);

        Click("Message", "Canvas/Page/Filters/ShowCustom");
        _app->Frames(2);
        Click("Message", "Canvas/Page/Filters/ShowAward");
        _app->Frames(2);
        Shot("messages-tasks");
        _app->UnloadScene("Message");
        _app->Frame();

        service::Store::SelectedMessage = std::make_shared<service::Message>(record);
        engine::Scene& detail = _app->LoadScene("MessageDetail");
        ASSERT_TRUE(FramesUntil([&] {
            engine::Node* container = In("MessageDetail", "Canvas/Page/scrollRect/Container");
            return container && container->ChildCount() == 5;
        }));
        In("MessageDetail", "Canvas/Page/InputBar/Input")->Get<engine::InputField>().SetText("好的");
        FramesFor(0.3);
        Shot("thread");
        ExpectUsable(detail, "the thread");
        // The signed-in side and the other side stand at opposite edges of the thread.
        engine::Node* container = In("MessageDetail", "Canvas/Page/scrollRect/Container");
        const engine::Rect area = RectOf(*container);
        for (std::size_t i = 0; i < container->ChildCount(); ++i) {
            engine::Node* entry = container->Child(i);
            engine::Node* content = entry->Find("Content");
            if (!content) continue;
            const engine::Rect bubble = RectOf(*content);
            if (entry->Name() == "MyReply") {
                EXPECT_GT(bubble.x + bubble.width, area.x + area.width - 16 - 36 - 8 - 1) << i;
            } else {
                EXPECT_LT(bubble.x, area.x + 16 + 36 + 8 + 1) << i;
            }
            EXPECT_GE(bubble.width, 44 - Slack) << i;
        }
        _app->UnloadScene("MessageDetail");
        _app->Frame();
    }
}


TEST_F(MessageLayout, ACopiedRowsPictureIsItsOwnAndIsDrawnAsACircleOverItsPlaceholder) {
    Restart(Upright);
    // A red picture already in the picture cache: the picture comes from the address's cache file.
    const std::string url = "https://pictures.test/avatars/red.png";
    render::RgbaImage red{64, 64, std::vector<std::uint8_t>(64 * 64 * 4)};
    for (std::size_t i = 0; i < red.Pixels.size(); i += 4) {
        red.Pixels[i] = 255;
        red.Pixels[i + 3] = 255;
    }
    const std::string cached = service::WebRequestHelper::ImageCachePath(url);
    std::filesystem::create_directories(std::filesystem::path(cached).parent_path());
    ASSERT_TRUE(render::PngWriter::Write(cached, red));

    // Rows are copied from one hidden template, as the inbox and the thread make them.
    engine::Node* shown = nullptr;
    engine::Node* waiting = nullptr;
    engine::Node* original = nullptr;
    _app->Scenes().Register("Pictures", [&](engine::Scene& scene) {
        engine::Node& canvas = ui::ScreenCanvas(scene);
        ui::Panel(canvas, "Back", engine::Color::White());
        engine::Node& row = ui::Row(canvas, "Row", {24, {24, 24, 24, 24}});
        engine::Node& rowTemplate = row.AddChild("Template");
        ui::Fixed(rowTemplate, 88, 88);
        ui::RoundUserPicture(rowTemplate, "UserImage", 88);
        rowTemplate.SetActive(false);
        original = rowTemplate.Find("UserImage");
        engine::Node& first = engine::Instantiate(rowTemplate, &row);
        engine::Node& second = engine::Instantiate(rowTemplate, &row);
        first.SetActive(true);
        second.SetActive(true);
        shown = first.Find("UserImage");
        waiting = second.Find("UserImage");
    });
    _app->LoadScene("Pictures");
    auto& picture = shown->Get<ui::UserPicture>();
    picture.ShowUrl(url);
    waiting->Get<ui::UserPicture>().ShowUrl("");
    ASSERT_TRUE(FramesUntil([&] { return picture.ShowsPicture(); }));
    _app->Frames(2);
    Shot("user-pictures");
    // The copy's picture went to the copy, not to the template or the other copy.
    EXPECT_EQ(picture.Picture.Get(), &shown->Find(ui::UserPictureImageName)->Get<engine::Image>());
    EXPECT_FALSE(original->Get<ui::UserPicture>().ShowsPicture());
    EXPECT_FALSE(waiting->Get<ui::UserPicture>().ShowsPicture());
    auto frame = _renderer->Capture();
    ASSERT_TRUE(frame.Ok()) << frame.Error();
    auto pixel = [&](const engine::Node& node, float dx, float dy) {
        const engine::Rect r = RectOf(node);
        return frame.Value().At(static_cast<int>(r.x + dx), static_cast<int>(r.y + dy));
    };
    constexpr std::uint32_t Red = 0xFF0000FF;
    constexpr std::uint32_t White = 0xFFFFFFFF;
    // Inside the circle the picture; in the square's corners, outside the circle, the background.
    EXPECT_EQ(pixel(*shown, 44, 44), Red);
    EXPECT_EQ(pixel(*shown, 44, 4), Red);
    EXPECT_EQ(pixel(*shown, 4, 44), Red);
    EXPECT_EQ(pixel(*shown, 44 + 28, 44 + 28), Red);
    EXPECT_EQ(pixel(*shown, 4, 4), White);
    EXPECT_EQ(pixel(*shown, 84, 84), White);
    // Without an address the neutral disc and its icon stay, also round.
    EXPECT_NE(pixel(*waiting, 44, 8), White);
    EXPECT_NE(pixel(*waiting, 44, 8), Red);
    EXPECT_EQ(pixel(*waiting, 4, 4), White);
}

}  // namespace
}  // namespace community::testing
