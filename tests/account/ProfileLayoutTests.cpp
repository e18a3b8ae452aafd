// The profile tab and the feedback form as a user sees them, measured with the real text
// renderer upright and turned (375 x 812 and 812 x 375): every button a touch target of at least
// 44 x 44 units inside the screen (or in a scrolling column), no text past the edges or cut short
// in its own rect; the profile fills the display under the tab bar, which takes its own taps, and
// the end of the profile's column scrolls out from under the bar. With STEPBACK_LAYOUT_SHOTS set
// to a folder the tests also write what they measured there as PNG pictures.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/DrawnScreens.h"
#include "support/ScreenUsability.h"
#include "ProfileTestSupport.h"
#include "account/ProfileTexts.h"
#include "engine/App.h"
#include "engine/EventSystem.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"

namespace account::testing {
namespace {

using test::support::Display;
using test::support::RectOf;
using test::support::Turned;
using test::support::Upright;
constexpr float Slack = test::support::LayoutSlack;

class ProfileLayout : public test::support::DrawnScreens<AccountTest> {
protected:
    void ExpectUsable(engine::Scene& scene, const std::string& what) {
        test::support::UsabilityRules rules;
        rules.AtLeast = 5;
        DrawnScreens::ExpectUsable(scene, what, rules);
    }

    engine::Scene& Show(const std::string& screen) {
        engine::Scene& scene = App().LoadScene(screen);
        App().Frames(2);
        return scene;
    }
};

TEST_F(ProfileLayout, TheProfileItsConfirmationAndTheFeedbackFormAreUsableUprightAndTurned) {
    WriteAvatar("layout-avatar.png", 48, 0xE0A030FF);
    for (const Display display : {Upright, Turned}) {
        Start(display.Width, display.Height);
        engine::Scene& guest = Show("Profile");
        Shot("profile-guest");
        ExpectUsable(guest, "the guest's profile");
        App().UnloadScene("Profile");
        App().Frame();

        auto user = SignIn("一个名字很长很长的练习者用户", "layout-avatar.png");
        engine::Scene& signedIn = Show("Profile");
        engine::Node* canvas = signedIn.FindRoot("Canvas");
        ASSERT_TRUE(FramesUntil([&] { return !canvas->FindDescendant(ProfileNames::DefaultUserImage)->ActiveSelf(); }));
        App().Frames(2);
        Shot("profile-user");
        ExpectUsable(signedIn, "the signed-in profile");
        canvas->FindDescendant(ProfileNames::DeleteAccount)->Get<engine::Button>().Click();
        App().Frames(2);
        Shot("profile-confirm");
        ExpectUsable(signedIn, "the deletion's confirmation");

        engine::Scene& form = Show("Feedback");
        Shot("feedback");
        ExpectUsable(form, "the feedback form");
        App().UnloadScene("Feedback");
        App().UnloadScene("Profile");
        App().Frame();
    }
}

TEST_F(ProfileLayout, TheTabBarIsDrawnOverTheProfileTakesItsTapsAndTheColumnScrollsOutFromUnderIt) {
    for (const Display display : {Upright, Turned}) {
        Start(display.Width, display.Height);
        App().LoadScene("Layout");
        ASSERT_TRUE(App().RunUntil([] { return shell::MySceneManager::LastScene == "Home"; }));
        App().Tap("Canvas/TabBar/Tabs/Profile");
        ASSERT_TRUE(App().RunUntil([] { return shell::MySceneManager::LastScene == "Profile"; }));
        App().Frames(2);
        engine::Node* page = In("Profile", "Canvas/Page");
        ASSERT_NE(page, nullptr);
        EXPECT_NEAR(RectOf(*page).height, display.Height, Slack) << display.Name;

        // A tap on the bar's "Home" tab, which lies over the profile's page, reaches the tab.
        const engine::Rect home = RectOf(*In("Layout", "Canvas/TabBar/Tabs/Home"));
        const engine::Vec2 centre{home.x + home.width / 2, home.y + home.height / 2};
        engine::Node* hit = App().GetApp().Events().HitTest(centre);
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit == In("Layout", "Canvas/TabBar/Tabs/Home") || hit->IsChildOf(*In("Layout", "Canvas/TabBar/Tabs/Home")))
            << display.Name << ": " << hit->Path();

        // Scrolled to its end, the column's last line stands above the bar.
        auto& scroll = In("Profile", "Canvas/Page/Scroll")->Get<engine::ScrollView>();
        scroll.SetVerticalNormalizedPosition(0);
        App().Frames(3);
        Shot("profile-tab-end");
        const engine::Rect version = RectOf(*In("Profile", "Canvas/Page/Scroll/Content/Version"));
        const engine::Rect bar = RectOf(*In("Layout", "Canvas/TabBar"));
        EXPECT_LE(version.y + version.height, bar.y + Slack) << display.Name;
        EXPECT_NEAR(bar.y + bar.height, display.Height, Slack) << display.Name;

        // The profile's own rows still take the taps above the bar.
        App().Tap("Canvas/Page/Scroll/Content/Account/Logout");
        App().Frame();
        NoteToast();
        EXPECT_EQ(_toasts, std::vector<std::string>{ProfileTexts::LoggedOut}) << display.Name;
    }
}

TEST_F(ProfileLayout, ScreensOpenedOverTheTabsCoverTheBarEvenWhenATabFinishesLoadingUnderThem) {
    App().LoadScene("Layout");
    ASSERT_TRUE(App().RunUntil([] { return shell::MySceneManager::LastScene == "Home"; }));
    const engine::Rect home = RectOf(*In("Layout", "Canvas/TabBar/Tabs/Home"));
    const engine::Vec2 onTheBar{home.x + home.width / 2, home.y + home.height / 2};
    auto frontScreen = [&] {
        engine::Node* hit = App().GetApp().Events().HitTest(onTheBar);
        return hit ? hit->GetScene()->Name() : std::string();
    };
    EXPECT_EQ(frontScreen(), "Layout");

    // The profile tab starts loading, and an overlay opens before it is done.
    In("Layout", "Canvas/TabBar/Tabs/Profile")->Get<engine::Button>().Click();
    App().LoadScene("yhxy");
    ASSERT_TRUE(App().RunUntil([] { return shell::MySceneManager::LastScene == "Profile"; }));
    App().Frames(2);
    EXPECT_EQ(frontScreen(), "yhxy");
    App().UnloadScene("yhxy");
    App().Frames(2);
    EXPECT_EQ(frontScreen(), "Layout");

    // Opened from the profile, the feedback form covers the bar until it closes.
    SignIn("盖住标签栏");
    In("Profile", "Canvas")->FindDescendant(ProfileNames::GoToFeedback)->Get<engine::Button>().Click();
    App().Frames(2);
    EXPECT_EQ(frontScreen(), "Feedback");
    App().UnloadScene("Feedback");
    App().Frames(2);
    EXPECT_EQ(frontScreen(), "Layout");
}

}  // namespace
}  // namespace account::testing
