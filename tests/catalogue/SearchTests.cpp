// The category browser against the real service on 127.0.0.1: the catalogue's categories in the
// bar and the panel, a category's videos from the cache or the service, a shorter list removing
// the surplus cards, an empty category, the panel and the bar's taps, pull to refresh, the
// signed-out toggles and the service being away on a first visit.

#include "CatalogueTestSupport.h"
#include "catalogue/SearchController.h"
#include "catalogue/UIRefreshControl.h"
#include "service/web/CacheType.h"
#include "shell/ToastOverlay.h"

namespace catalogue::testing {
namespace {

namespace N = CatalogueNames;
constexpr const char* ListPath = "Canvas/Page/List/SearchContainer";
constexpr const char* BarPath = "Canvas/Page/Categories/CategoryContainer";
constexpr const char* PanelPath = "Canvas/CategorySelectPanel";
constexpr const char* PanelListPath = "Canvas/CategorySelectPanel/Sheet/All/MoreCategoryContainer";
constexpr const char* EmptyPath = "Canvas/Page/List/EmptyImage";
constexpr const char* LoadingPath = "Canvas/Page/List/Loading";

class SearchScreenTest : public CatalogueTest {
protected:
    engine::Node& Container() { return *In("Search", ListPath); }
    SearchController& Search() { return In("Search", "Canvas")->Get<SearchController>(); }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (std::size_t i = 1; i < Container().ChildCount(); ++i) titles.push_back(TextOf(*Container().Child(i), N::CardTitle));
        return titles;
    }
    std::vector<std::string> Names(const char* path) {
        std::vector<std::string> names;
        if (engine::Node* node = In("Search", path))
            for (std::size_t i = 0; i < node->ChildCount(); ++i) names.push_back(TextOf(*node->Child(i), N::CategoryText));
        return names;
    }
    bool Shown(const char* path) {
        engine::Node* node = In("Search", path);
        return node && node->ActiveSelf();
    }
    // Opens the browser and waits until a category's cards are built.
    void OpenSearch() {
        _app->LoadScene("Search");
        // Built, and the loading overlay gone (it goes a moment after the rows are there).
        ASSERT_TRUE(FramesUntil([&] { return Search().SelectedCategory() && !Search().Binding() && !Shown(LoadingPath); }));
    }
    void WaitBound() { ASSERT_TRUE(FramesUntil([&] { return !Search().Binding(); })); }
    static std::string Key(const std::string& id) { return service::CacheKey(service::CacheType::CategoryVideo, id); }
    static std::vector<service::Video> Many(const std::string& prefix, int count) {
        std::vector<service::Video> videos;
        for (int i = 0; i < count; ++i) videos.push_back(Made(prefix + std::to_string(i), 1280));
        return videos;
    }
};

TEST_F(SearchScreenTest, TheCatalogueFillsTheBarWithFiveAndThePanelWithAllAndShowsTheFirstCategory) {
    auto categories = service::FromJson<std::vector<service::Category>>(Call("/api/workout/categories")).Value();
    ASSERT_GT(categories.size(), 5u);
    const std::vector<service::Video> first = VideosAt("/api/workout/categories/" + *categories[0].Id);
    OpenSearch();
    std::vector<std::string> all;
    for (const auto& c : categories) all.push_back(*c.Name);
    EXPECT_EQ(Names(BarPath), std::vector<std::string>(all.begin(), all.begin() + 5));
    EXPECT_EQ(Names(PanelListPath), all);
    EXPECT_EQ(Search().SelectedCategory()->Id, categories[0].Id);
    std::vector<std::string> titles;
    for (const auto& v : first) titles.push_back(v.Title.value_or(""));
    EXPECT_EQ(Titles(), titles);
    EXPECT_TRUE(std::filesystem::exists(CacheFile("Category")));
    EXPECT_TRUE(std::filesystem::exists(CacheFile(Key(*categories[0].Id))));
    // The bar marks the chosen category only.
    engine::Node* bar = In("Search", BarPath);
    EXPECT_EQ(bar->Child(0)->Find(N::CategoryImage)->Get<engine::Image>().GetColor().a, 1.0f);
    EXPECT_EQ(bar->Child(1)->Find(N::CategoryImage)->Get<engine::Image>().GetColor().a, 0.0f);
    EXPECT_FALSE(Shown(EmptyPath));
    ASSERT_TRUE(FramesUntil([&] { return !Shown(LoadingPath); }));
    EXPECT_TRUE(_toasts.empty());
}

TEST_F(SearchScreenTest, SwitchingToAShorterListLeavesExactlyItsCardsAndTheCreatorTapOpensTheCurrentOne) {
    const std::vector<service::Category> categories{{"six", "六个"}, {"two", "两个"}};
    WriteCache("Category", categories);
    WriteCache(Key("six"), Many("six-", 6));
    std::vector<service::Video> two = Many("two-", 2);
    two[1].Creator = service::UserBasicInfo{"someone-new", "新作者", std::nullopt};
    WriteCache(Key("two"), two);
    OpenSearch();
    EXPECT_EQ(Titles().size(), 6u);
    const int clicks = Clicks();
    Click(In("Search", BarPath)->Child(1));
    EXPECT_EQ(Clicks(), clicks + 1) << "a tap in the bar plays the click";
    WaitBound();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"标题 two-0", "标题 two-1"}));
    EXPECT_EQ(Container().ChildCount(), 3u);
    Click(Container().Child(2)->Find(N::CardUser));
    ASSERT_TRUE(service::Store::SelectedUser);
    EXPECT_EQ(service::Store::SelectedUser->Id, "someone-new");
    // Choosing it again binds it again from the cache (no same-category check here).
    Click(In("Search", BarPath)->Child(1));
    WaitBound();
    EXPECT_EQ(Titles().size(), 2u);
}

TEST_F(SearchScreenTest, ThePanelHidesWhenACategoryIsTappedThereAndShowsThatCategory) {
    const std::vector<service::Category> categories{{"a", "甲"}, {"b", "乙"}, {"c", "丙"}, {"d", "丁"},
                                                    {"e", "戊"}, {"f", "己"}, {"g", "庚"}, {"h", "辛"}};
    WriteCache("Category", categories);
    for (const auto& c : categories) WriteCache(Key(*c.Id), Many(*c.Id + "-", 1));
    OpenSearch();
    EXPECT_EQ(Names(BarPath).size(), 5u);
    EXPECT_EQ(Names(PanelListPath).size(), 8u);
    EXPECT_FALSE(Shown(PanelPath));
    Click(In("Search", "Canvas/Page/Categories/MoreCategories"));
    EXPECT_TRUE(Shown(PanelPath));
    const int clicks = Clicks();
    Click(In("Search", PanelListPath)->Child(7));
    EXPECT_FALSE(Shown(PanelPath));
    EXPECT_EQ(Clicks(), clicks) << "the panel's rows play no click";
    WaitBound();
    EXPECT_EQ(Search().SelectedCategory()->Id, "h");
    EXPECT_EQ(Titles(), std::vector<std::string>{"标题 h-0"});
    // None of the bar's five is marked: the chosen one is not among them.
    engine::Node* bar = In("Search", BarPath);
    for (std::size_t i = 0; i < bar->ChildCount(); ++i)
        EXPECT_EQ(bar->Child(i)->Find(N::CategoryImage)->Get<engine::Image>().GetColor().a, 0.0f);
}

TEST_F(SearchScreenTest, AnEmptyCachedListIsFetchedAndAnEmptyAnswerShowsTheEmptyImageWithNoCards) {
    // A category of the service with an empty list in the file, and one the service does not
    // know (it answers with an error).
    const std::vector<service::Category> categories{{"yoga", "瑜伽"}, {"no-such-category", "未知"}};
    WriteCache("Category", categories);
    WriteCache(Key("yoga"), std::vector<service::Video>{});
    OpenSearch();
    // The empty cached list counted as none: the service's yoga videos are shown.
    EXPECT_EQ(Titles().size(), VideosAt("/api/workout/categories/yoga").size());
    EXPECT_GT(Titles().size(), 0u);
    // The unknown category: one toast, the earlier cards stay, nothing spins on.
    Click(In("Search", BarPath)->Child(1));
    ASSERT_TRUE(FramesUntil([&] { return !_toasts.empty(); }));
    FramesFor(0.4);
    EXPECT_EQ(_toasts.size(), 1u);
    EXPECT_GT(Titles().size(), 0u);
    EXPECT_FALSE(Shown(LoadingPath));

    // Pull to refresh replaces a cached list with the service's.
    service::CacheStore::ClearMemory();
    _app->UnloadScene("Search");
    _app->Frames(2);
    WriteCache("Category", std::vector<service::Category>{{"yoga", "瑜伽"}});
    WriteCache(Key("yoga"), Many("y-", 3));
    OpenSearch();
    EXPECT_EQ(Titles().size(), 3u);
    auto& refresh = In("Search", "Canvas/Page/List/UIRefreshControl")->Get<UIRefreshControl>();
    refresh.BeginRefreshing();
    ASSERT_TRUE(FramesUntil([&] { return !refresh.IsRefreshing(); }));
    WaitBound();
    // The pull replaced the cached three with the service's list.
    const auto fresh = service::CacheStore::Get<std::vector<service::Video>>(Key("yoga"));
    EXPECT_EQ(Titles().size(), fresh->size());
    EXPECT_NE(Titles()[0], "标题 y-0");
}

TEST_F(SearchScreenTest, ACategoryWithNoVideosShowsTheEmptyImageAndRemovesEveryCard) {
    // A category the service knows and has no video in.
    {
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        ASSERT_TRUE(db) << db.Error();
        ASSERT_TRUE(db.Value()->Execute("INSERT OR IGNORE INTO categories (id, name, position) VALUES ('none', '空', 99)").Ok());
    }
    WriteCache("Category", std::vector<service::Category>{{"full", "满"}, {"none", "空"}});
    WriteCache(Key("full"), Many("f-", 4));
    // An empty cached list counts as none: it is fetched.
    WriteCache(Key("none"), std::vector<service::Video>{});
    OpenSearch();
    EXPECT_EQ(Titles().size(), 4u);
    EXPECT_FALSE(Shown(EmptyPath));
    Click(In("Search", BarPath)->Child(1));
    ASSERT_TRUE(FramesUntil([&] { return Shown(EmptyPath); }));
    WaitBound();
    EXPECT_EQ(Container().ChildCount(), 1u) << "only the header is left";
    EXPECT_EQ(In("Search", std::string(EmptyPath) + "/Text")->Get<engine::Text>().Content(), SearchController::NoVideosText);
    ASSERT_TRUE(FramesUntil([&] { return !Shown(LoadingPath); }));
    // Back to a category with videos: the empty image goes.
    Click(In("Search", BarPath)->Child(0));
    WaitBound();
    EXPECT_EQ(Titles().size(), 4u);
    EXPECT_FALSE(Shown(EmptyPath));
    EXPECT_TRUE(_toasts.empty());
}

TEST_F(SearchScreenTest, SignedOutTheLikeAsksToSignInAndOpensLogin) {
    WriteCache("Category", std::vector<service::Category>{{"x", "某"}});
    WriteCache(Key("x"), Many("x-", 1));
    OpenSearch();
    Click(Container().Child(1)->Find(N::CardLike));
    _app->Frames(2);
    auto& overlay = shell::ToastOverlay::Install(_app->GetApp());
    EXPECT_EQ(overlay.Current(), "请先登录");
    EXPECT_TRUE(IsLoaded("Login"));
}

TEST_F(SearchScreenTest, AFirstVisitWithTheServiceAwayShowsTheEmptyStateAndAPullAsksAgain) {
    StartWithoutService();
    _app->LoadScene("Search");
    ASSERT_TRUE(FramesUntil([&] { return !_toasts.empty(); }));
    FramesFor(0.2);
    EXPECT_TRUE(Shown(EmptyPath));
    EXPECT_FALSE(Shown(LoadingPath));
    EXPECT_EQ(In("Search", std::string(EmptyPath) + "/Text")->Get<engine::Text>().Content(), SearchController::OfflineText);
    EXPECT_FALSE(Search().SelectedCategory());
    auto& refresh = In("Search", "Canvas/Page/List/UIRefreshControl")->Get<UIRefreshControl>();
    refresh.BeginRefreshing();
    ASSERT_TRUE(FramesUntil([&] { return !refresh.IsRefreshing(); }));
    EXPECT_EQ(_toasts.size(), 2u);
}

}  // namespace
}  // namespace catalogue::testing
