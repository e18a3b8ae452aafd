// The profile tab against the real service on 127.0.0.1: the guest state, a signed-in user's name
// and picture (served by the service, through the picture cache), sign-out, the entries that need
// a user, account deletion with its confirmation (confirmed, cancelled, refused by the service),
// the data reset that leaves the start page alone, the refresh when the tab is chosen again, and
// the version at the foot.

#include <filesystem>
#include <string>
#include <vector>

#include "ProfileTestSupport.h"
#include "account/ProfileController.h"
#include "account/ProfileTexts.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "service/web/WebRequestHelper.h"
#include "ui/UserPicture.h"

namespace account::testing {
namespace {

namespace Names = ProfileNames;
namespace Words = ProfileTexts;

// Shared helpers for the profile's tests. They keep no node or controller between calls but look
// each one up again in the loaded "Profile" scene, so they stay valid when the scene is unloaded
// and loaded anew. Apart from Element and Press they dereference what they find, so the scene must
// be loaded before they are called.
class ProfileTest : public AccountTest {
protected:
    engine::Scene& OpenProfile() { return App().LoadScene("Profile"); }
    // Finds an element anywhere below the profile's canvas by name, or gives null when there is no
    // canvas to search.
    engine::Node* Element(const char* name) {
        engine::Node* canvas = In("Profile", "Canvas");
        return canvas ? canvas->FindDescendant(name) : nullptr;
    }
    // Clicks the button component directly rather than tapping a point on the display, so hit
    // testing plays no part and a covered element can be pressed too. The assertion leaves only
    // this helper: after a missing element the calling test still runs on. It runs no App() frames
    // itself; tests that need them ask for them afterwards.
    void Press(const char* name) {
        engine::Node* node = Element(name);
        ASSERT_NE(node, nullptr) << name;
        node->Get<engine::Button>().Click();
        NoteToast();
    }
    std::string ShownName() { return Element(Names::Name)->Get<engine::Text>().Content(); }
    ui::UserPicture& Picture() { return Element(Names::UserImage)->Get<ui::UserPicture>(); }
    // True only when all four signs of the guest state agree: the name, the placeholder picture,
    // the sign-in button and no loaded picture. A sign-out that resets just some of them gives
    // false.
    bool GuestShown() {
        return ShownName() == Words::Guest && Element(Names::DefaultUserImage)->ActiveSelf() &&
               Element(Names::LoginBtn)->ActiveSelf() && !Picture().ShowsPicture();
    }
    ProfileController& Controller() { return In("Profile", "Canvas")->Get<ProfileController>(); }
};

TEST_F(ProfileTest, AGuestSeesTheGuestStateAndEveryEntryThatNeedsAUserOpensNothing) {
    OpenProfile();
    EXPECT_TRUE(GuestShown());
    EXPECT_EQ(Element(Names::Version)->Get<engine::Text>().Content(), std::string("版本 ") + STEPBACK_TEST_VERSION);

    struct Case {
        const char* Entry;
        const char* Toast;
    };
    const Case cases[] = {{Names::GoToMyLiked, Words::SignInFirst},
                          {Names::GoToCollected, Words::SignInFirst},
                          {Names::GoToSubscription, Words::SignInFirst},
                          {Names::GoToFeedback, Words::SignInFirst},
                          {Names::DeleteAccount, Words::NotSignedIn}};
    // Taken once before the loop and compared after every press, so a screen opened by any entry
    // shows up as a difference.
    const std::vector<std::string> before = LoadedScreens();
    for (const Case& c : cases) {
        ClearToasts();
        // Set again for each entry, so that a press which picks another list before it checks for
        // a user, such as the liked one, is caught below.
        service::Store::MyVideoSelectTab = service::MyVideoSelectTab::MyCollected;
        Press(c.Entry);
        App().Frames(2);
        EXPECT_EQ(_toasts, std::vector<std::string>{c.Toast}) << c.Entry;
        EXPECT_EQ(LoadedScreens(), before) << c.Entry;
        EXPECT_EQ(service::Store::MyVideoSelectTab, service::MyVideoSelectTab::MyCollected) << c.Entry;
        EXPECT_FALSE(Element(Names::DeleteConfirm)->ActiveSelf()) << c.Entry;
    }

    // The legal pages and the sign-in screen need nobody.
    const std::pair<const char*, const char*> opens[] = {
        {Names::GoToYHXY, "yhxy"}, {Names::GoToYSZC, "yszc"}, {Names::LoginBtn, "Login"}};
    for (const auto& [entry, screen] : opens) {
        Press(entry);
        App().Frames(2);
        EXPECT_TRUE(IsLoaded(screen)) << entry;
        App().UnloadScene(screen);
    }
}

TEST_F(ProfileTest, ASignedInUserShowsTheNameAndThePictureTheServiceServesAndSignsOutToTheGuest) {
    // The file must be in the service's media folder before the app asks for it. Its side of 32 is
    // what the texture checks below look for, which tells the served picture from a placeholder of
    // another size.
    WriteAvatar("profile-avatar.png", 32, 0x3366CCFF);
    auto user = SignIn("头像用户", "profile-avatar.png");
    ASSERT_TRUE(user && user->Image);
    OpenProfile();
    EXPECT_EQ(ShownName(), "头像用户");
    EXPECT_FALSE(Element(Names::LoginBtn)->ActiveSelf());
    // The name is there as soon as the screen is loaded, but the picture comes through a request,
    // so frames have to run until it is shown.
    ASSERT_TRUE(FramesUntil([&] { return Picture().ShowsPicture(); })) << *user->Image;
    const auto& texture = Picture().Picture.Get()->GetTexture();
    EXPECT_EQ(texture->Width(), 32);
    EXPECT_EQ(texture->Height(), 32);
    EXPECT_FALSE(Element(Names::DefaultUserImage)->ActiveSelf());
    EXPECT_TRUE(std::filesystem::exists(service::WebRequestHelper::ImageCachePath(*user->Image)));

    ClearToasts();
    Press(Names::Logout);
    EXPECT_EQ(_toasts, std::vector<std::string>{Words::LoggedOut});
    EXPECT_TRUE(GuestShown());
    EXPECT_EQ(service::Store::GetUser(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(service::Store::UserDataPath()));

    // Signed in again as someone without a picture: the disc keeps the placeholder.
    SignIn("无头像用户");
    // Signing in changes the stored user but not a profile that is already open, so the screen is
    // bound again by hand.
    Controller().BindUserInfo();
    FramesFor(0.3);
    EXPECT_EQ(ShownName(), "无头像用户");
    EXPECT_TRUE(Element(Names::DefaultUserImage)->ActiveSelf());
    EXPECT_FALSE(Picture().ShowsPicture());
}

TEST_F(ProfileTest, ASignedInUsersEntriesOpenTheirScreensOnTopAndSayWhichListToShow) {
    SignIn("列表用户");
    OpenProfile();
    struct Case {
        const char* Entry;
        const char* Screen;
        service::MyVideoSelectTab Tab;
    };
    // The order of the rows matters. GoToFeedback picks no list, so its expected MyLiked is simply
    // what the GoToMyLiked row before it left in the store.
    const Case cases[] = {{Names::GoToCollected, "MyVideos", service::MyVideoSelectTab::MyCollected},
                          {Names::GoToSubscription, "MyVideos", service::MyVideoSelectTab::MySubscription},
                          {Names::GoToMyLiked, "MyVideos", service::MyVideoSelectTab::MyLiked},
                          {Names::GoToFeedback, "Feedback", service::MyVideoSelectTab::MyLiked}};
    for (const Case& c : cases) {
        ClearToasts();
        Press(c.Entry);
        App().Frames(2);
        EXPECT_TRUE(IsLoaded(c.Screen)) << c.Entry;
        EXPECT_TRUE(IsLoaded("Profile")) << c.Entry;
        EXPECT_EQ(service::Store::MyVideoSelectTab, c.Tab) << c.Entry;
        EXPECT_TRUE(_toasts.empty()) << c.Entry << ": " << (_toasts.empty() ? "" : _toasts[0]);
        // Closed again so that the next row's IsLoaded check speaks of its own press: three rows
        // open the same "MyVideos".
        App().UnloadScene(c.Screen);
    }
}

TEST_F(ProfileTest, DeletionAsksFirstAndOnlyAConfirmedOneDeletesTheAccountAtTheService) {
    auto user = SignIn("注销用户");
    ASSERT_TRUE(user);
    // Copied now, because the store no longer has a user once the deletion is done, and the
    // service is asked about this token afterwards.
    const std::string token = *user->AccessToken;
    auto data = service::Store::GetAppData();
    // Writes the app data file, so that its absence at the end of the test shows that the deletion
    // removed it.
    ASSERT_TRUE(service::Store::UpdateAppData(data));
    OpenProfile();

    // Asked, then cancelled: nothing is sent and nothing changes.
    Press(Names::DeleteAccount);
    EXPECT_TRUE(Element(Names::DeleteConfirm)->ActiveSelf());
    Press(Names::Cancel);
    EXPECT_FALSE(Element(Names::DeleteConfirm)->ActiveSelf());
    // Gives a request sent by mistake time to reach the service before the token is looked up
    // there.
    FramesFor(0.5);
    EXPECT_TRUE(ServiceKnowsToken(token));
    EXPECT_EQ(service::Store::GetUser(), user);
    EXPECT_EQ(ShownName(), "注销用户");

    // Asked and confirmed (twice, quickly): one request, then the guest and no local files.
    ClearToasts();
    Press(Names::DeleteAccount);
    Press(Names::Confirm);
    Press(Names::DeleteAccount);
    Press(Names::Confirm);
    // The user leaves the store only after the service has answered. The further 0.3 seconds leave
    // room for a second answer, which would add another toast to the single one expected.
    ASSERT_TRUE(FramesUntil([&] { return service::Store::GetUser() == nullptr; }));
    FramesFor(0.3);
    EXPECT_EQ(_toasts, std::vector<std::string>{Words::Deleted});
    EXPECT_TRUE(GuestShown());
    EXPECT_FALSE(ServiceKnowsToken(token));
    EXPECT_FALSE(std::filesystem::exists(service::Store::UserDataPath()));
    EXPECT_FALSE(std::filesystem::exists(service::Store::AppDataPath()));
}

TEST_F(ProfileTest, ADeletionTheServiceRefusesKeepsTheAccountAndTheLocalData) {
    auto user = SignIn("拒绝注销");
    ASSERT_TRUE(user);
    const std::string token = *user->AccessToken;
    // The token the app holds is no longer good (signed out elsewhere): the service refuses.
    auto stale = std::make_shared<service::User>(*user);
    stale->AccessToken = "not-a-token-of-this-user";
    // The changed copy becomes the stored user, so the deletion is sent with the bad token, while
    // the real one kept above can still prove at the end that the account exists.
    ASSERT_TRUE(service::Store::UpdateUser(stale));
    ASSERT_TRUE(service::Store::UpdateAppData(service::Store::GetAppData()));
    OpenProfile();
    ClearToasts();
    Press(Names::DeleteAccount);
    Press(Names::Confirm);
    // A refusal leaves the stored user as it was, so there is no change in the store to wait for;
    // the controller's own flag tells when the request is over.
    ASSERT_TRUE(FramesUntil([&] { return !Controller().IsDeleting(); }));
    FramesFor(0.3);
    // The streamed message is evaluated only when the check fails, and then the list has a first
    // entry.
    EXPECT_TRUE(_toasts.empty()) << _toasts[0];
    EXPECT_EQ(service::Store::GetUser(), stale);
    EXPECT_EQ(ShownName(), "拒绝注销");
    EXPECT_TRUE(std::filesystem::exists(service::Store::UserDataPath()));
    EXPECT_TRUE(std::filesystem::exists(service::Store::AppDataPath()));
    EXPECT_TRUE(ServiceKnowsToken(token));
}

TEST_F(ProfileTest, TheDataResetDeletesBothFilesAndLeavesTheStartPageAlone) {
    SignIn("重置用户");
    ASSERT_TRUE(service::Store::UpdateAppData(service::Store::GetAppData()));
    App().LoadScene("Layout");
    ASSERT_TRUE(App().RunUntil([] { return shell::MySceneManager::LastScene == "Home"; }));
    In("Layout", "Canvas/TabBar/Tabs/Profile")->Get<engine::Button>().Click();
    // The tab loads over several frames, and Press needs the profile's nodes to exist.
    ASSERT_TRUE(App().RunUntil([] { return shell::MySceneManager::LastScene == "Profile"; }));
    App().LoadScene("yhxy");
    App().UnloadScene("yhxy");

    Press(Names::Clean);
    App().Frames(3);
    EXPECT_FALSE(std::filesystem::exists(service::Store::UserDataPath()));
    EXPECT_FALSE(std::filesystem::exists(service::Store::AppDataPath()));
    EXPECT_EQ(service::Store::GetUser(), nullptr);
    // The start page alone, with the first-run tip it opens itself now that the app data is new.
    std::vector<std::string> left = LoadedScreens();
    // Removes the tip if it is there and does nothing otherwise, so the comparison holds in both
    // cases.
    std::erase(left, std::string("Alert"));
    EXPECT_EQ(left, std::vector<std::string>{"Index"});
}

TEST_F(ProfileTest, ChoosingTheTabAgainShowsWhoIsSignedInNow) {
    App().LoadScene("Layout");
    ASSERT_TRUE(App().RunUntil([] { return shell::MySceneManager::LastScene == "Home"; }));
    // Waits for the tab's screen to be the last one reported, then runs one more frame. When the
    // tab is already the current one, that condition is true before the click, so the refresh has
    // to show without a longer wait.
    auto choose = [&](const char* tab, const char* screen) {
        In("Layout", std::string("Canvas/TabBar/Tabs/") + tab)->Get<engine::Button>().Click();
        ASSERT_TRUE(App().RunUntil([&] { return shell::MySceneManager::LastScene == screen; }));
        App().Frame();
    };
    choose("Profile", "Profile");
    EXPECT_TRUE(GuestShown());
    // Signed in while the tab stays loaded (as the sign-in screen does).
    SignIn("换页用户");
    choose("Home", "Home");
    // The profile stays loaded behind the home tab and still shows the guest: neither the sign-in
    // nor choosing another tab binds it again.
    EXPECT_TRUE(GuestShown());
    choose("Profile", "Profile");
    EXPECT_EQ(ShownName(), "换页用户");
    // Changes the store alone; the profile tab is still the chosen one, so this covers a second
    // choice with no other tab in between.
    service::Store::DeleteUser();
    choose("Profile", "Profile");
    EXPECT_TRUE(GuestShown());
}

}  // namespace
}  // namespace account::testing
