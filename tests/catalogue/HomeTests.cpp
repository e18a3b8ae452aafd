// The home screen against the real service on 127.0.0.1: the hot list on the first visit (signed
// out it is asked for as "test"), cached lists shown without a request, the rows a list makes
// (cards, the short-video strip, widths that are never shown), the category bar, the like and
// favourite toggles signed out and signed in, pull to refresh, and the service being away.

#include "CatalogueTestSupport.h"
#include "catalogue/HomeController.h"
#include "catalogue/UIRefreshControl.h"
#include "catalogue/VideoCardBinder.h"
#include "media/MyScrollView.h"
#include "service/web/CacheType.h"
#include "shell/ToastOverlay.h"

namespace catalogue::testing {
namespace {

namespace N = CatalogueNames;
constexpr const char* ListPath = "Canvas/Page/List/SearchContainer";
constexpr const char* LoadingPath = "Canvas/Page/List/Loading";
constexpr const char* EmptyPath = "Canvas/Page/List/EmptyImage";

class HomeScreenTest : public CatalogueTest {
protected:
    engine::Node& Container() {
        engine::Node* list = In("Home", ListPath);
        EXPECT_NE(list, nullptr);
        return *list;
    }
    HomeController& Home() { return In("Home", "Canvas")->Get<HomeController>(); }
    engine::Node& Row(std::size_t index) {
        engine::Node* row = Container().Child(index);
        EXPECT_NE(row, nullptr) << "row " << index;
        return *row;
    }
    // Loads the home screen and waits until its rows are built (`rows` after the header).
    void OpenHome(std::size_t rows) {
        _app->LoadScene("Home");
        ASSERT_TRUE(FramesUntil([&] { return !Home().Binding() && Container().ChildCount() == rows + 1; }))
            << Container().ChildCount() - 1 << " rows";
    }
    bool Shown(const char* path) {
        engine::Node* node = In("Home", path);
        return node && node->ActiveSelf();
    }
    engine::Node* Tab(const char* name) { return In("Home", std::string("Canvas/Page/Top/CategoryContainer/") + name); }
    static std::vector<service::Video> Landscape(const std::vector<service::Video>& all) {
        std::vector<service::Video> out;
        for (const auto& v : all)
            if (v.Width == 1280) out.push_back(v);
        return out;
    }
    static std::size_t Portrait(const std::vector<service::Video>& all) {
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const auto& v) { return v.Width == 720; }));
    }
};

TEST_F(HomeScreenTest, AFirstVisitShowsTheServicesHotListAsTheSignedOutReaderAndCachesIt) {
    const std::vector<service::Video> hot = VideosAt("/api/workout/users/test/videos?type=Index");
    const std::vector<service::Video> cards = Landscape(hot);
    ASSERT_GE(cards.size(), 3u);
    OpenHome(cards.size() + 1);
    EXPECT_EQ(Home().CurrentCategory(), "最热");
    EXPECT_EQ(HomeController::UrlOf("最热"), Api() + "/api/workout/users/test/videos?type=Index");
    EXPECT_TRUE(std::filesystem::exists(CacheFile("HomeVideo最热")));

    // Card 0 is child 1, the strip child 2, card i child i + 2.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        engine::Node& card = Row(i == 0 ? 1 : i + 2);
        EXPECT_EQ(TextOf(card, N::CardTitle), cards[i].Title.value_or("")) << i;
        EXPECT_EQ(TextOf(card, N::CardUserName), cards[i].Creator->Name.value_or("")) << i;
        EXPECT_EQ(TextOf(card, N::CardLikeCount), std::to_string(cards[i].Liked)) << i;
        EXPECT_EQ(TextOf(card, N::CardCollectCount), std::to_string(cards[i].Favorited)) << i;
        EXPECT_EQ(TextOf(card, N::CardCommentCount), std::to_string(cards[i].Comments)) << i;
        EXPECT_EQ(TextOf(card, N::CardLength), "00:06") << i;
        // Signed out both icons start in the layout's colour for neither.
        EXPECT_EQ(ColorOf(card, N::CardLikeIcon), Home().Normal);
        EXPECT_EQ(ColorOf(card, N::CardCollectIcon), Home().Normal);
    }
    engine::Node* items = Row(2).Find(N::StripContent);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->ChildCount(), Portrait(hot));
    EXPECT_FALSE(Shown(EmptyPath));
    ASSERT_TRUE(FramesUntil([&] { return !Shown(LoadingPath); }));
    EXPECT_TRUE(_toasts.empty());

    // The card's cover opens the detail page of its video; the creator's row that creator's page.
    const int clicks = Clicks();
    Click(Row(1).Find(N::CardCover));
    EXPECT_EQ(service::Store::SelecetedVideo->Id, cards[0].Id);
    EXPECT_EQ(Clicks(), clicks + 1);
    Click(Row(3).Find(N::CardUser));
    ASSERT_TRUE(service::Store::SelectedUser);
    EXPECT_EQ(service::Store::SelectedUser->Id, cards[1].Creator->Id);
    _app->Frames(3);
    EXPECT_TRUE(IsLoaded("ClassDetails"));
    EXPECT_TRUE(FramesUntil([&] { return IsLoaded("UserPage"); }));
}

TEST_F(HomeScreenTest, RowsFollowTheListsWidthsAndAShorterListLeavesTheSurplusCards) {
    struct Case {
        const char* Category;
        std::vector<service::Video> Videos;
        std::vector<std::string> Rows;  // titles of children 1.. ("strip:N" for the strip)
    };
    const Case cases[] = {
        // Three landscape and two portrait videos, and a 1080-wide one that is never shown.
        {"最热",
         {Made("a", 1280), Made("p1", 720), Made("odd", 1080), Made("b", 1280), Made("p2", 720), Made("c", 1280)},
         {"标题 a", "strip:2", "标题 b", "标题 c"}},
        // Shorter: the first card and the strip are bound again, the third card stays as it was.
        {"最新", {Made("d", 1280), Made("e", 1280), Made("p3", 720)}, {"标题 d", "strip:1", "标题 e", "标题 c"}},
    };
    for (const Case& c : cases) WriteCache(HomeController::CacheKeyOf(c.Category), c.Videos);
    const std::size_t before = _http->RequestsStarted();
    OpenHome(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Category);
        Home().BindVideo(c.Category);
        ASSERT_TRUE(FramesUntil([&] { return !Home().Binding(); }));
        ASSERT_EQ(Container().ChildCount(), c.Rows.size() + 1);
        for (std::size_t i = 0; i < c.Rows.size(); ++i) {
            engine::Node& row = Row(i + 1);
            if (c.Rows[i].rfind("strip:", 0) == 0) {
                // Items beyond the new list's length stay too.
                ASSERT_NE(row.Find(N::StripContent), nullptr);
                EXPECT_GE(row.Find(N::StripContent)->ChildCount(), std::stoul(c.Rows[i].substr(6)));
            } else {
                EXPECT_EQ(TextOf(row, N::CardTitle), c.Rows[i]) << "row " << i + 1;
            }
        }
    }
    // Both lists came from their files: nothing was asked of the service.
    EXPECT_EQ(_http->RequestsStarted(), before);
    EXPECT_EQ(TextOf(Row(1), N::CardLength), "01:05");
}

TEST_F(HomeScreenTest, ACachedEmptyListIsFetchedAndOnlyPortraitVideosMakeNoRows) {
    WriteCache(HomeController::CacheKeyOf("最热"), std::vector<service::Video>{});
    WriteCache(HomeController::CacheKeyOf("最新"), std::vector<service::Video>{Made("p", 720), Made("q", 720)});
    const std::size_t before = _http->RequestsStarted();
    _app->LoadScene("Home");
    EXPECT_TRUE(Shown(LoadingPath));
    // The empty cached list counted as none: the hot list came from the service.
    ASSERT_TRUE(FramesUntil([&] { return !Home().Binding() && Container().ChildCount() > 2; }));
    EXPECT_GT(_http->RequestsStarted(), before);
    const std::size_t rows = Container().ChildCount();
    // Choosing the category already shown does nothing, not even a refresh (the covers' requests
    // are let finish first).
    FramesFor(0.5);
    const std::size_t afterHot = _http->RequestsStarted();
    Click(Tab("最热"));
    FramesFor(0.2);
    EXPECT_EQ(_http->RequestsStarted(), afterHot);
    // Only portrait videos: nothing is bound, the rows stay as they were.
    Click(Tab("最新"));
    ASSERT_TRUE(FramesUntil([&] { return !Home().Binding(); }));
    EXPECT_EQ(Container().ChildCount(), rows);
    EXPECT_EQ(Home().CurrentCategory(), "最新");
    // The bar marks the chosen tab only.
    EXPECT_EQ(Tab("最新")->Find(N::CategoryImage)->Get<engine::Image>().GetColor().a, 1.0f);
    EXPECT_EQ(Tab("最热")->Find(N::CategoryImage)->Get<engine::Image>().GetColor().a, 0.0f);
}

TEST_F(HomeScreenTest, SignedOutATapOnEitherIconAsksToSignInAndOpensLogin) {
    WriteCache(HomeController::CacheKeyOf("最热"), std::vector<service::Video>{Made("a", 1280, 5)});
    OpenHome(2);
    auto& overlay = shell::ToastOverlay::Install(_app->GetApp());
    for (const char* icon : {N::CardLike, N::CardCollect}) {
        SCOPED_TRACE(icon);
        // The earlier toast has run its time.
        ASSERT_TRUE(_app->RunUntil([&] { return !overlay.IsShowing() && overlay.Waiting() == 0; }, 20));
        Click(Row(1).Find(icon));
        _app->Frames(2);
        EXPECT_TRUE(overlay.IsShowing());
        EXPECT_EQ(overlay.Current(), "请先登录");
        EXPECT_TRUE(IsLoaded("Login"));
        _app->UnloadScene("Login");
        _app->Frames(2);
    }
    EXPECT_EQ(TextOf(Row(1), N::CardLikeCount), "5");
}

TEST_F(HomeScreenTest, ALikeAndAFavouriteConfirmedByTheServiceChangeTheCountColourUserAndCachedList) {
    const service::User me = Person("home-liker");
    SignInOnTheApp(me);
    const std::vector<service::Video> hot = VideosAt("/api/workout/users/" + *me.Id + "/videos?type=Index", &me);
    const std::vector<service::Video> cards = Landscape(hot);
    ASSERT_FALSE(cards.empty());
    OpenHome(cards.size() + 1);
    EXPECT_EQ(HomeController::UrlOf("最热"), Api() + "/api/workout/users/" + *me.Id + "/videos?type=Index");
    engine::Node& card = Row(1);
    const int liked = cards[0].Liked;
    const int favorited = cards[0].Favorited;

    Click(card.Find(N::CardLike));
    // A second tap while the first is on its way is not counted again.
    Click(card.Find(N::CardLike));
    ASSERT_TRUE(FramesUntil([&] { return TextOf(card, N::CardLikeCount) == std::to_string(liked + 1); }));
    FramesFor(0.3);
    EXPECT_EQ(TextOf(card, N::CardLikeCount), std::to_string(liked + 1));
    EXPECT_EQ(ColorOf(card, N::CardLikeIcon), VideoCardBinder::LikedRed);
    auto user = service::Store::GetUser();
    ASSERT_TRUE(user);
    EXPECT_TRUE(VideoCardBinder::Contains(user->Liked, cards[0]));
    EXPECT_EQ(user->Liked.size(), 1u);
    // The cached list in memory is the one the card changed.
    auto cached = service::CacheStore::Get<std::vector<service::Video>>(HomeController::CacheKeyOf("最热"));
    ASSERT_TRUE(cached);
    const auto inCache = std::find_if(cached->begin(), cached->end(), [&](const auto& v) { return v.Id == cards[0].Id; });
    ASSERT_NE(inCache, cached->end());
    EXPECT_EQ(inCache->Liked, liked + 1);
    // The service counts it too.
    const auto fresh = Landscape(VideosAt("/api/workout/users/" + *me.Id + "/videos?type=Index", &me));
    EXPECT_EQ(fresh[0].Liked, liked + 1);

    Click(card.Find(N::CardLike));
    ASSERT_TRUE(FramesUntil([&] { return TextOf(card, N::CardLikeCount) == std::to_string(liked); }));
    EXPECT_EQ(ColorOf(card, N::CardLikeIcon), VideoCardBinder::Off);
    EXPECT_TRUE(service::Store::GetUser()->Liked.empty());

    Click(card.Find(N::CardCollect));
    ASSERT_TRUE(FramesUntil([&] { return TextOf(card, N::CardCollectCount) == std::to_string(favorited + 1); }));
    EXPECT_EQ(ColorOf(card, N::CardCollectIcon), VideoCardBinder::FavoriteYellow);
    EXPECT_TRUE(VideoCardBinder::Contains(service::Store::GetUser()->MyFavorite, cards[0]));
    EXPECT_TRUE(_toasts.empty());
}

TEST_F(HomeScreenTest, ClosingTheScreenWhileALikeIsOnItsWayLeavesTheUserAsItWas) {
    const service::User me = Person("home-closer");
    SignInOnTheApp(me);
    WriteCache(HomeController::CacheKeyOf("最热"), std::vector<service::Video>{Made("fat-burn-01", 1280, 5)});
    OpenHome(2);
    Click(Row(1).Find(N::CardLike));
    _app->UnloadScene("Home");
    FramesFor(1.0);
    EXPECT_TRUE(service::Store::GetUser()->Liked.empty());
}

TEST_F(HomeScreenTest, PullingTheListDownRefreshesItAndTheIndicatorClosesAfterwards) {
    // An old list in the file: shown at once; the pull replaces it with the service's.
    WriteCache(HomeController::CacheKeyOf("最热"), std::vector<service::Video>{Made("old", 1280)});
    OpenHome(2);
    EXPECT_EQ(TextOf(Row(1), N::CardTitle), "标题 old");
    auto& refresh = In("Home", "Canvas/Page/List/UIRefreshControl")->Get<UIRefreshControl>();
    engine::Node* indicator = In("Home", "Canvas/Page/List/RefreshIndicator");
    const engine::Vec2 from = engine::TestApp::CenterOf(*In("Home", "Canvas/Page/List")) - engine::Vec2{0, 200};
    _app->Press(from);
    for (int i = 1; i <= 10; ++i) _app->Move(from + engine::Vec2{0, 40.0f * i});
    EXPECT_EQ(refresh.CurrentState(), UIRefreshControl::State::ReadyToRelease);
    EXPECT_TRUE(indicator->ActiveSelf());
    EXPECT_EQ(indicator->Find("Text")->Get<engine::Text>().Content(), "释放立即刷新");
    _app->Release(from + engine::Vec2{0, 400});
    _app->Frame();
    EXPECT_EQ(refresh.CurrentState(), UIRefreshControl::State::Refreshing);
    EXPECT_EQ(indicator->Find("Text")->Get<engine::Text>().Content(), "正在刷新…");
    ASSERT_TRUE(FramesUntil([&] { return !refresh.IsRefreshing(); }));
    EXPECT_FALSE(indicator->ActiveSelf());
    ASSERT_TRUE(FramesUntil([&] { return !Home().Binding(); }));
    EXPECT_NE(TextOf(Row(1), N::CardTitle), "标题 old");
    auto cached = service::CacheStore::Get<std::vector<service::Video>>(HomeController::CacheKeyOf("最热"));
    EXPECT_GT(cached->size(), 1u);
    // A short pull that is let go early refreshes nothing.
    FramesFor(0.5);
    const std::size_t before = _http->RequestsStarted();
    _app->Drag(from, from + engine::Vec2{0, 30}, 3);
    FramesFor(0.3);
    EXPECT_EQ(refresh.CurrentState(), UIRefreshControl::State::Idle);
    EXPECT_EQ(_http->RequestsStarted(), before);
}

TEST_F(HomeScreenTest, AnUprightDragOnTheStripScrollsTheListAndASidewaysOneTheStrip) {
    std::vector<service::Video> videos;
    for (int i = 0; i < 6; ++i) videos.push_back(Made("l" + std::to_string(i), 1280));
    for (int i = 0; i < 8; ++i) videos.push_back(Made("s" + std::to_string(i), 720));
    WriteCache(HomeController::CacheKeyOf("最热"), videos);
    OpenHome(7);
    _app->Frames(2);
    engine::Node* strip = Row(2).Find(N::StripScroll);
    ASSERT_NE(strip, nullptr);
    engine::Node* stripContent = Row(2).Find(N::StripContent);
    auto& list = In("Home", "Canvas/Page/List")->Get<media::MyScrollView>();
    const float listY = list.Content()->Position().y;
    const float stripX = stripContent->Position().x;

    const engine::Vec2 onStrip = engine::TestApp::CenterOf(*strip);
    _app->Press(onStrip);
    for (int i = 1; i <= 6; ++i) _app->Move(onStrip + engine::Vec2{-2.0f * i, -25.0f * i});
    EXPECT_TRUE(list.Dragging()) << "the strip handed the drag to the list";
    _app->Release(onStrip + engine::Vec2{-12, -150});
    EXPECT_FALSE(list.Dragging());
    EXPECT_LT(list.Content()->Position().y, listY - 100) << "the list scrolled";
    EXPECT_NEAR(stripContent->Position().x, stripX, 0.5f) << "the strip stayed";
    // No fling: the strip stays in view for the second drag.
    list.StopMovement();
    FramesFor(0.5);
    ASSERT_GT(engine::TestApp::CenterOf(*strip).y, 60.0f);

    const float listAfter = list.Content()->Position().y;
    const engine::Vec2 onStripNow = engine::TestApp::CenterOf(*strip);
    _app->Press(onStripNow);
    for (int i = 1; i <= 6; ++i) _app->Move(onStripNow + engine::Vec2{-30.0f * i, 2.0f * i});
    _app->Release(onStripNow + engine::Vec2{-180, 12});
    EXPECT_LT(stripContent->Position().x, stripX - 100) << "the strip scrolled";
    EXPECT_NEAR(list.Content()->Position().y, listAfter, 1.0f) << "the list stayed";
    EXPECT_TRUE(list.Enabled());
    EXPECT_TRUE(strip->Get<engine::ScrollView>().Enabled());
}

TEST_F(HomeScreenTest, UnreachableServiceWithNothingCachedShowsTheEmptyStateAndAPullTriesAgain) {
    // A port nobody listens on: taken and let go again.
    StartWithoutService();
    _app->LoadScene("Home");
    ASSERT_TRUE(FramesUntil([&] { return !_toasts.empty(); }));
    FramesFor(0.2);
    EXPECT_EQ(_toasts.size(), 1u);
    EXPECT_FALSE(Shown(LoadingPath));
    ASSERT_TRUE(Shown(EmptyPath));
    EXPECT_EQ(In("Home", std::string(EmptyPath) + "/Text")->Get<engine::Text>().Content(), HomeController::OfflineText);
    auto& refresh = In("Home", "Canvas/Page/List/UIRefreshControl")->Get<UIRefreshControl>();
    refresh.BeginRefreshing();
    ASSERT_TRUE(FramesUntil([&] { return !refresh.IsRefreshing(); }));
    EXPECT_EQ(_toasts.size(), 2u) << "the retry asked again and failed again";
    EXPECT_TRUE(Shown(EmptyPath));
}

TEST_F(HomeScreenTest, UnreachableServiceWithACachedListShowsItAndAPullOnlyAddsTheToast) {
    StartWithoutService();
    WriteCache(HomeController::CacheKeyOf("最热"), std::vector<service::Video>{Made("kept", 1280)});
    OpenHome(2);
    FramesFor(0.5);
    EXPECT_TRUE(_toasts.empty());
    EXPECT_FALSE(Shown(LoadingPath));
    auto& refresh = In("Home", "Canvas/Page/List/UIRefreshControl")->Get<UIRefreshControl>();
    refresh.BeginRefreshing();
    ASSERT_TRUE(FramesUntil([&] { return !refresh.IsRefreshing(); }));
    EXPECT_EQ(_toasts.size(), 1u);
    EXPECT_EQ(TextOf(Row(1), N::CardTitle), "标题 kept");
    EXPECT_FALSE(Shown(EmptyPath));
}

TEST_F(HomeScreenTest, TheTabChosenAgainShowsTheLikesOfWhoeverIsSignedInNow) {
    WriteCache(HomeController::CacheKeyOf("最热"), std::vector<service::Video>{Made("a", 1280), Made("b", 1280)});
    OpenHome(3);
    EXPECT_EQ(ColorOf(Row(1), N::CardLikeIcon), Home().Normal);
    // Signed in meanwhile, with "a" liked and "b" a favourite (on the detail page, say).
    service::User me;
    me.Id = "someone";
    me.Liked.push_back(Made("a", 1280));
    me.MyFavorite.push_back(Made("b", 1280));
    SignInOnTheApp(me);
    Home().RebindForUser();
    ASSERT_TRUE(FramesUntil([&] { return !Home().Binding(); }));
    EXPECT_EQ(ColorOf(Row(1), N::CardLikeIcon), Home().Liked);
    EXPECT_EQ(ColorOf(Row(1), N::CardCollectIcon), Home().Normal);
    EXPECT_EQ(ColorOf(Row(3), N::CardLikeIcon), Home().Normal);
    EXPECT_EQ(ColorOf(Row(3), N::CardCollectIcon), Home().Collected);
}

}  // namespace
}  // namespace catalogue::testing
