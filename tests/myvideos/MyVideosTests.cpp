// The screen "MyVideos" over the signed-in user's record, and its unsubscribe against the real
// service on 127.0.0.1: each tab the profile can ask for (and an unknown value), the lists in
// their stored order with their counts and covers, the empty states, rows that open the detail
// page and the creator page, a record changed while the screen is open, and unsubscribing
// (tapped twice, the last creator, refused by the service).

#include <algorithm>

#include "../music/MusicTestSupport.h"
#include "catalogue/CardPicture.h"
#include "myvideos/MyVideoController.h"
#include "myvideos/MyVideoNames.h"
#include "service/Json.h"
#include "service/RequestBodies.h"
#include "service/UserDetail.h"
#include "ui/UserPicture.h"

namespace music::testing {
namespace {

namespace N = myvideos::MyVideoNames;
using Tab = service::MyVideoSelectTab;
constexpr const char* Screen = "MyVideos";
constexpr const char* Videos = "Canvas/Page/Body/VideoList/VideoContainer";
constexpr const char* Creators = "Canvas/Page/Body/UserList/UserContainer";

// Video::Liked is a number, the count shown in the row, whereas User::Liked is the list of videos
// the user liked.
service::Video MakeVideo(const std::string& id, const std::string& title, int liked) {
    service::Video video;
    video.Id = id;
    video.Title = title;
    video.Liked = liked;
    // Covers the service does not have: the rows keep their placeholders.
    video.ImageUrl = "https://127.0.0.1:1/covers/" + id + ".jpeg";
    return video;
}

// The screen fills its lists from the user record in Store when a tab is shown, so each test puts
// the record in place before Open. Where the service's side matters, Put and FansOf talk to it
// directly, past the screen under test.
class MyVideos : public MusicTest {
protected:
    // These tests need no sample music, so the service starts without making it.
    static void SetUpTestSuite() { StartService(false); }

    // A signed-in user (not known to the service) with two liked videos, one favourite and two
    // subscriptions.
    std::shared_ptr<service::User> KeepUser() {
        // The caller gets the same pointer that was handed to Store, and can alter the record and
        // pass it to UpdateUser again. The check is an EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        auto user = std::make_shared<service::User>();
        user->Id = "local-user";
        user->Name = "练习者";
        user->Liked = {MakeVideo("v-1", "第一支", 0), MakeVideo("v-2", "第二支", 7)};
        user->MyFavorite = {MakeVideo("v-3", "收藏的那支", 12)};
        user->MySubscriptions = {{"ajie", "阿杰健身", {}}, {"laozhou", "老周练功房", {}}};
        EXPECT_TRUE(service::Store::UpdateUser(user).Ok());
        return user;
    }
    void Open(Tab tab) {
        // Has to be set before the scene loads: this is how the profile tells the screen which tab
        // to open on.
        service::Store::MyVideoSelectTab = tab;
        _app->LoadScene(Screen);
        Frames(1);
    }
    // Call it only while the screen is loaded, as the node is used without a null check.
    myvideos::MyVideoController& Controller() { return In(Screen, "Canvas")->Get<myvideos::MyVideoController>(); }
    std::vector<std::string> Column(const char* list, const char* path) {
        std::vector<std::string> texts;
        for (engine::Node* row : Rows(Screen, list)) texts.push_back(TextAt(*row, path));
        return texts;
    }
    // The order is that of ActiveTab: 0 liked, 1 collected, 2 subscriptions. With the collected
    // tab open the result is {false, true, false}, so a mark left on from another tab shows up
    // too.
    std::vector<bool> Marks() {
        std::vector<bool> marks;
        for (const char* tab : {N::ShowLikedVideo, N::ShowCollectedVideo, N::ShowMySubscriptions})
            marks.push_back(Active(Screen, std::string("Canvas/Page/Tabs/") + tab + "/Image"));
        return marks;
    }
    // This and the four below go through Active, which fails the test when the node is missing; a
    // false that passes therefore means a node that exists and is hidden.
    bool VideosShown() { return Active(Screen, "Canvas/Page/Body/VideoList"); }
    bool CreatorsShown() { return Active(Screen, "Canvas/Page/Body/UserList"); }
    bool EmptyVideos() { return Active(Screen, "Canvas/Page/Body/EmptyImage"); }
    bool EmptyCreators() { return Active(Screen, "Canvas/Page/Body/EmptySubscription"); }
    bool LoadingShown() { return Active(Screen, "Canvas/Page/Body/Loading"); }

    // A PUT of the service outside the app, as `user`: whether it answered 200.
    bool Put(const std::string& path, const std::string& body, const service::User& user) {
        // The token is taken from the given user, so a test that swaps the token for a bad one has
        // to make its own requests first. A user without a token sends an empty one.
        auto request = _http->Send(platform::HttpMethod::Put, Origin() + "/Workout" + path,
                                   {{"Authorization", "Bearer " + user.AccessToken.value_or("")},
                                    {"Content-Type", "application/json"}},
                                   body);
        EXPECT_TRUE(FramesUntil([&] { return request->IsDone(); }));
        return request->Response().Status == 200;
    }
    // The creator's followers as the service has them, to compare with the user's local record. A
    // profile without a Fans field counts as an empty list.
    std::vector<std::string> FansOf(const std::string& creator) {
        auto request = _http->Send(platform::HttpMethod::Get, Origin() + "/Workout/api/workout/users/" + creator + "/profile", {}, {});
        EXPECT_TRUE(FramesUntil([&] { return request->IsDone(); }));
        auto detail = service::FromJson<service::UserDetail>(request->Response().Body);
        EXPECT_TRUE(detail.Ok());
        return detail.Ok() ? detail.Value().Fans.value_or(std::vector<std::string>{}) : std::vector<std::string>{};
    }
};

TEST_F(MyVideos, EachTabTheProfileAsksForOpensOnItsListInStoredOrder) {
    KeepUser();
    struct Case {
        Tab Asked;
        int Shown;
    };
    // Tab(7) is no tab the profile knows, and the screen is expected to fall back to the liked
    // videos. Liked and collected share one list node, so VideosShown holds for both.
    for (const Case& c : {Case{Tab::MyLiked, 0}, Case{Tab::MyCollected, 1}, Case{Tab::MySubscription, 2}, Case{Tab(7), 0}}) {
        SCOPED_TRACE(static_cast<int>(c.Asked));
        Open(c.Asked);
        EXPECT_EQ(Controller().ActiveTab(), c.Shown);
        EXPECT_EQ(Marks(), (std::vector<bool>{c.Shown == 0, c.Shown == 1, c.Shown == 2}));
        EXPECT_EQ(VideosShown(), c.Shown != 2);
        EXPECT_EQ(CreatorsShown(), c.Shown == 2);
        EXPECT_FALSE(EmptyVideos());
        EXPECT_FALSE(EmptyCreators());
        EXPECT_FALSE(LoadingShown());
        if (c.Shown == 0) {
            EXPECT_EQ(Column(Videos, N::VideoTitle), (std::vector<std::string>{"第一支", "第二支"}));
            // A video nobody liked shows 0.
            EXPECT_EQ(Column(Videos, N::VideoLikedCount), (std::vector<std::string>{"0", "7"}));
        } else if (c.Shown == 1) {
            EXPECT_EQ(Column(Videos, N::VideoTitle), std::vector<std::string>{"收藏的那支"});
            EXPECT_EQ(Column(Videos, N::VideoLikedCount), std::vector<std::string>{"12"});
        } else {
            EXPECT_EQ(Column(Creators, N::UserName), (std::vector<std::string>{"阿杰健身", "老周练功房"}));
        }
        // Unloaded so that the next case opens the screen anew and reads its own tab.
        _app->UnloadScene(Screen);
    }
}

TEST_F(MyVideos, TabsRebuildFromTheRecordAndAnUnreachableCoverKeepsItsPlaceholder) {
    auto user = KeepUser();
    Open(Tab::MyLiked);
    // Time for the cover requests to fail, so the placeholders are checked after the failure and
    // not just before an answer.
    FramesFor(0.5);
    for (engine::Node* row : Rows(Screen, Videos))
        EXPECT_FALSE(row->Find(N::VideoImage)->Get<catalogue::CardPicture>().ShowsPicture());
    // A like made elsewhere while the screen is open shows once the tab is chosen again.
    user->Liked.push_back(MakeVideo("v-4", "新点赞的", 1));
    ASSERT_TRUE(service::Store::UpdateUser(user).Ok());
    // Saving the record does not touch the rows on screen: they stay at two until a tab is chosen,
    // which rebuilds the list.
    EXPECT_EQ(Rows(Screen, Videos).size(), 2u);
    Click(Screen, "Canvas/Page/Tabs/ShowCollectedVideo");
    Click(Screen, "Canvas/Page/Tabs/ShowLikedVideo");
    EXPECT_EQ(Column(Videos, N::VideoTitle), (std::vector<std::string>{"第一支", "第二支", "新点赞的"}));
    EXPECT_EQ(Marks(), (std::vector<bool>{true, false, false}));
}

TEST_F(MyVideos, EmptyListsShowTheirOwnEmptyState) {
    auto user = std::make_shared<service::User>();
    user->Id = "empty-user";
    ASSERT_TRUE(service::Store::UpdateUser(user).Ok());
    Open(Tab::MySubscription);
    EXPECT_TRUE(EmptyCreators());
    EXPECT_FALSE(EmptyVideos());
    EXPECT_TRUE(Rows(Screen, Creators).empty());
    Click(Screen, "Canvas/Page/Tabs/ShowCollectedVideo");
    EXPECT_TRUE(EmptyVideos());
    EXPECT_FALSE(EmptyCreators());
    // The empty picture comes on top of the tab's list, which stays active with no rows in it.
    EXPECT_TRUE(VideosShown());
    EXPECT_FALSE(CreatorsShown());
    EXPECT_FALSE(LoadingShown());
}

TEST_F(MyVideos, RowsOpenTheDetailPageAndTheCreatorsPage) {
    KeepUser();
    Open(Tab::MyLiked);
    // In a video row the button sits on the cover, while a creator's row is itself the button, as
    // used further down.
    Rows(Screen, Videos).at(1)->Find(N::VideoImage)->Get<engine::Button>().Click();
    Frames(2);
    EXPECT_TRUE(IsLoaded("ClassDetails"));
    ASSERT_TRUE(service::Store::SelecetedVideo);
    EXPECT_EQ(service::Store::SelecetedVideo->Id, "v-2");
    _app->UnloadScene("ClassDetails");
    Click(Screen, "Canvas/Page/Tabs/ShowMySubscriptions");
    Rows(Screen, Creators).at(1)->Get<engine::Button>().Click();
    Frames(2);
    EXPECT_TRUE(IsLoaded("UserPage"));
    ASSERT_TRUE(service::Store::SelectedUser);
    EXPECT_EQ(service::Store::SelectedUser->Id, "laozhou");
    // The creator's page opens over this screen without closing it, so Back can still be clicked
    // here.
    EXPECT_TRUE(IsLoaded(Screen));
    Click(Screen, "Canvas/Page/Top/Back");
    Frames(2);
    EXPECT_FALSE(IsLoaded(Screen));
}

TEST_F(MyVideos, UnsubscribingConfirmedByTheServiceRemovesTheRowOnceAndSavesTheRecord) {
    auto user = SignIn("my-videos-unsubscriber");
    ASSERT_TRUE(user);
    for (const char* creator : {"ajie", "laozhou"}) {
        // A subscription lives in two places, the service's and the local record, and both have to
        // be set up: the service must have something to remove, and the screen lists the local
        // record.
        ASSERT_TRUE(Put("/api/workout/users/subscribe", service::ToJson(service::SubscriptionRequest{creator, user->Id}), *user));
        // The std::string makes this compare the text; two plain char pointers would be compared
        // by address.
        user->MySubscriptions.push_back({creator, creator == std::string("ajie") ? "阿杰健身" : "老周练功房", {}});
    }
    ASSERT_TRUE(service::Store::UpdateUser(user).Ok());
    Open(Tab::MySubscription);
    engine::Node* first = Rows(Screen, Creators).at(0);
    first->Find(N::Unsubscribe)->Get<engine::Button>().Click();
    // No frame runs between the clicks, so the second comes while the first request is still open.
    // One toast and one removed row show that it had no effect of its own.
    first->Find(N::Unsubscribe)->Get<engine::Button>().Click();
    EXPECT_TRUE(Controller().IsUnsubscribing("ajie"));
    ASSERT_TRUE(FramesUntil([&] { return Toasted("取关成功"); }));
    FramesFor(0.5);
    // A second toast of the same words would follow the first without a gap: it waits its turn.
    EXPECT_EQ(std::count(_toasts.begin(), _toasts.end(), "取关成功"), 1);
    EXPECT_EQ(shell::ToastOverlay::Install(_app->GetApp()).Waiting(), 0u);
    EXPECT_EQ(Column(Creators, N::UserName), std::vector<std::string>{"老周练功房"});
    EXPECT_FALSE(EmptyCreators());
    // Store is configured again with the same settings before the record is read, to check that
    // the removal outlasts the session and is not just a change on screen.
    service::Store::Configure(service::Store::AppSettings());
    ASSERT_TRUE(service::Store::GetUser());
    ASSERT_EQ(service::Store::GetUser()->MySubscriptions.size(), 1u);
    EXPECT_EQ(service::Store::GetUser()->MySubscriptions[0].Id, "laozhou");
    auto fans = FansOf("ajie");
    // The service has dropped the user as well, so the two sides agree.
    EXPECT_EQ(std::find(fans.begin(), fans.end(), *user->Id), fans.end());

    // The last one: its row goes, and the empty state waits for the tab to be shown again.
    Rows(Screen, Creators).at(0)->Find(N::Unsubscribe)->Get<engine::Button>().Click();
    ASSERT_TRUE(FramesUntil([&] { return Rows(Screen, Creators).empty(); }));
    EXPECT_FALSE(EmptyCreators());
    // Choosing the tab again rebuilds it from the record, now empty, and that is when the empty
    // state appears.
    Click(Screen, "Canvas/Page/Tabs/ShowMySubscriptions");
    EXPECT_TRUE(EmptyCreators());
    EXPECT_TRUE(service::Store::GetUser()->MySubscriptions.empty());
}

TEST_F(MyVideos, AnUnsubscribeTheServiceRefusesChangesNothingAndCanBeTriedAgain) {
    auto user = SignIn("my-videos-refused");
    ASSERT_TRUE(user);
    ASSERT_TRUE(Put("/api/workout/users/subscribe", service::ToJson(service::SubscriptionRequest{"ajie", user->Id}), *user));
    // Kept for the second try, since the record's token is about to be replaced.
    const std::string token = user->AccessToken.value_or("");
    user->MySubscriptions.push_back({"ajie", "阿杰健身", {}});
    // A token the service does not know: the request is refused.
    user->AccessToken = "not-the-token";
    ASSERT_TRUE(service::Store::UpdateUser(user).Ok());
    Open(Tab::MySubscription);
    Rows(Screen, Creators).at(0)->Find(N::Unsubscribe)->Get<engine::Button>().Click();
    // The mark for a request under way has to be cleared on a refusal too; if it stayed, the
    // second try below would be ignored like a double tap.
    ASSERT_TRUE(FramesUntil([&] { return !Controller().IsUnsubscribing("ajie"); }));
    // Room for a late toast or row removal to appear before the checks that nothing changed.
    FramesFor(0.3);
    EXPECT_TRUE(_toasts.empty());
    EXPECT_EQ(Rows(Screen, Creators).size(), 1u);
    EXPECT_EQ(service::Store::GetUser()->MySubscriptions.size(), 1u);
    auto fans = FansOf("ajie");
    // The user is still among the creator's fans, so the refusal left the service's side alone as
    // well.
    EXPECT_NE(std::find(fans.begin(), fans.end(), *user->Id), fans.end());

    user->AccessToken = token;
    ASSERT_TRUE(service::Store::UpdateUser(user).Ok());
    // With the right token back in the record, the same row works without reopening the screen.
    Rows(Screen, Creators).at(0)->Find(N::Unsubscribe)->Get<engine::Button>().Click();
    ASSERT_TRUE(FramesUntil([&] { return Toasted("取关成功"); }));
    EXPECT_TRUE(service::Store::GetUser()->MySubscriptions.empty());
}

}  // namespace
}  // namespace music::testing
