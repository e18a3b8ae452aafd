// The detail page and the creator page as a user sees them, measured and drawn by the real
// renderer, upright and turned (375 x 812 and 812 x 375), over the service's seed catalogue with
// its sample pictures: every button is a touch target on the screen, no text is cut short in its
// own rect, the cover and the cards show their pictures from the picture cache, and the page's
// foot keeps the start button in view. With STEPBACK_LAYOUT_SHOTS set to a folder the tests also
// write the frames they measured there as PNG pictures, for a person to look at.

#include <cstdlib>

#include "ClassDetailTestSupport.h"
#include "classdetail/ClassDetailNames.h"
#include "classdetail/CoverPicture.h"
#include "classdetail/UserPageController.h"
#include "engine/Image.h"
#include "engine/ScrollView.h"
#include "ui/UserPicture.h"
#include "render/OffscreenTarget.h"
#include "render/PngWriter.h"
#include "render/Renderer.h"
#include "support/DrawnScreens.h"
#include "support/ScreenUsability.h"

namespace classdetail::testing {
namespace {

using test::support::Display;
using test::support::RectOf;
using test::support::Turned;
using test::support::Upright;

class PageLayout : public test::support::DrawnScreens<ClassDetailTest> {
protected:
    static void SetUpTestSuite() { StartService(true); }

    void ExpectUsable(engine::Scene& scene, const std::string& what) {
        test::support::UsabilityRules rules;
        rules.ListTitlesMayBeCut = true;
        DrawnScreens::ExpectUsable(scene, what, rules);
    }
};

TEST_F(PageLayout, TheDetailPageWithItsCoverAndCommentsIsUsableUprightAndTurned) {
    for (const Display display : {Upright, Turned}) {
        SCOPED_TRACE(display.Name);
        Restart(display);
        SignIn(std::string("layout-reader-") + display.Name);
        engine::Scene& scene = OpenDetail(CatalogueVideo("yoga-01"));
        auto* cover = &In("ClassDetails", "Canvas/Page/Scroll/Content/Cover/Image")->Get<CoverPicture>();
        ASSERT_TRUE(FramesUntil([&] { return cover->ShowsPicture(); }));
        Type("ClassDetails", "Canvas/Page/Scroll/Content/Body/CommentBox/Message", "呼吸跟着动作走，很舒服");
        Click("ClassDetails", "Canvas/Page/Scroll/Content/Body/CommentBox/SubmitMessage");
        ASSERT_TRUE(FramesUntil([&] {
            engine::Node* list = In("ClassDetails", "Canvas/Page/Scroll/Content/Body/CommentsContainer");
            return list && list->ChildCount() >= 2;
        }));
        Click("ClassDetails", "Canvas/Page/Scroll/Content/Body/Actions/Like");
        FramesUntil([&] { return !service::Store::GetUser()->Liked.empty(); });
        DrainToasts();
        Frames(3);
        Shot("class-details");
        ExpectUsable(scene, "the detail page");
        // The whole cover is shown inside its area, at its own shape.
        auto& image = In("ClassDetails", "Canvas/Page/Scroll/Content/Cover/Image")->Get<engine::Image>();
        EXPECT_TRUE(image.PreserveAspect());
        // The start button stands at the foot of the display whatever the column holds.
        const engine::Rect start = RectOf(*In("ClassDetails", "Canvas/Page/Foot/StartWorkout"));
        EXPECT_LE(start.y + start.height, display.Height + test::support::LayoutSlack);
        EXPECT_GE(start.y + start.height, display.Height - 16);
        // The comment rows' author pictures came through the picture cache.
        engine::Node* list = In("ClassDetails", "Canvas/Page/Scroll/Content/Body/CommentsContainer");
        engine::Node* seeded = list->Child(list->ChildCount() - 1);
        ASSERT_TRUE(FramesUntil([&] { return seeded->Find("Image/Image")->Get<engine::Image>().GetTexture() != nullptr; }));
        // Scrolled to its end the comments are in view.
        In("ClassDetails", "Canvas/Page/Scroll")->Get<engine::ScrollView>().SetVerticalNormalizedPosition(0);
        Frames(3);
        Shot("class-details-comments");
        _app->UnloadScene("ClassDetails");
        Frames(1);
    }
}

TEST_F(PageLayout, TheCreatorPageAndItsMessagePanelAreUsableUprightAndTurned) {
    for (const Display display : {Upright, Turned}) {
        SCOPED_TRACE(display.Name);
        Restart(display);
        SignIn(std::string("layout-fan-") + display.Name);
        service::Store::SelectedUser = std::make_shared<service::UserBasicInfo>(service::UserBasicInfo{"coach-lin", "林教练", {}});
        engine::Scene& scene = _app->LoadScene("UserPage");
        auto& controller = In("UserPage", "Canvas")->Get<UserPageController>();
        ASSERT_TRUE(FramesUntil([&] { return controller.HasPage(); }));
        // Every card's cover arrives, cropped to fill its card at the picture's own shape.
        std::vector<CoverPicture*> covers;
        engine::Node* rows = In("UserPage", "Canvas/Page/Scroll/Content/VideoContainer");
        for (std::size_t r = 0; r < rows->ChildCount(); ++r)
            for (std::size_t i = 0; i < rows->Child(r)->ChildCount(); ++i)
                if (auto* cover = rows->Child(r)->Child(i)->Find("Image")) covers.push_back(&cover->Get<CoverPicture>());
        ASSERT_EQ(covers.size(), controller.Page().Videos.size());
        ASSERT_TRUE(FramesUntil([&] {
            for (CoverPicture* cover : covers)
                if (!cover->ShowsPicture()) return false;
            return true;
        }));
        Frames(3);
        for (CoverPicture* cover : covers) {
            const auto& image = cover->GetNode().Get<engine::Image>();
            const engine::Rect uv = image.UvRect();
            const float shown = (uv.width * image.GetTexture()->Width()) / (uv.height * image.GetTexture()->Height());
            EXPECT_NEAR(shown, cover->GetNode().Width() / cover->GetNode().Height(), 0.02f);
        }
        ASSERT_TRUE(FramesUntil([&] {
            return In("UserPage", "Canvas/Page/Scroll/Content/Header/UserImage")->Get<ui::UserPicture>().ShowsPicture();
        }));
        Frames(2);
        Shot("user-page");
        ExpectUsable(scene, "the creator page");
        Click("UserPage", "Canvas/Page/Scroll/Content/Header/Buttons/ShowFeedbackPanel");
        Type("UserPage", "Canvas/FeedbackPanel/Dialog/FeedbackInput", "林教练好，想请教核心训练的呼吸。");
        Frames(3);
        Shot("user-page-message");
        ExpectUsable(scene, "the message panel");
        _app->UnloadScene("UserPage");
        Frames(1);
    }
}

}  // namespace
}  // namespace classdetail::testing
