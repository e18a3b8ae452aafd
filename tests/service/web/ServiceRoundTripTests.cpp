// The request helper and the cache against the real companion service on 127.0.0.1: sign-in,
// bearer-checked toggles, a screen closed during a toggle, cached lists, account deletion, and
// the access token kept out of every log line.

#include <filesystem>

#include "server/Service.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebFixture.h"

namespace {

using namespace testing_web;
using service::CacheStore;
using service::RefreshType;
using service::WebRequestHelper;

engine::Task Then(engine::Task inner, std::function<void()> after) {
    co_await std::move(inner);
    after();
}

class ServiceRoundTripTest : public WebFixture {
protected:
    static void SetUpTestSuite() {
        _serviceDir = std::make_unique<TempDirectory>();
        server::ServiceOptions options;
        options.DataDirectory = _serviceDir->Path() + "/service";
        options.Host = "127.0.0.1";
        options.ApiPort = 0;
        options.Port = 0;
        options.GenerateSampleMedia = false;
        auto running = server::Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
        _service = std::move(running).Value();
    }
    static void TearDownTestSuite() {
        _service.reset();
        _serviceDir.reset();
    }

    void SetUp() override {
        WebFixture::SetUp();
        ASSERT_TRUE(_service);
        ConfigureStore(_service->ApiPort(), _dir.Path() + "/data");
        platform::SoupHttpOptions options;
        options.Context = _context;
        options.CaFile = _service->CaCertificateFile();
        auto http = platform::SoupHttp::Create(options);
        ASSERT_TRUE(http) << http.Error();
        _serviceHttp = std::move(http).Value();
        _services.Http = _serviceHttp.get();
    }
    void TearDown() override {
        _services.Http = _http.get();
        _app.reset();
        _serviceHttp.reset();
        WebFixture::TearDown();
    }

    std::string Origin() const { return "https://127.0.0.1:" + std::to_string(_service->ApiPort()); }

    // The sign-in page's form, whose redirect the client follows to the tiny server, which so
    // receives the one-time code; then the app's own sign-in call with that code.
    std::shared_ptr<service::User> SignInThroughTheService(const std::string& name) {
        // Plain http on loopback, as a desktop app's redirect listener would be.
        TinyServer listener(_context);
        listener.Answer("/signed-in", {200, "ok", "text/plain"});
        const std::string redirect = listener.Url("/signed-in");
        std::string form = "name=" + name + "&passphrase=correct-horse-1&state=s1&redirect_uri=";
        for (char c : redirect) form += (c == ':' ? std::string("%3A") : c == '/' ? std::string("%2F") : std::string(1, c));
        auto request = _serviceHttp->Send(platform::HttpMethod::Post, Origin() + "/signin/authorize",
                                          {{"Content-Type", "application/x-www-form-urlencoded"}}, form);
        EXPECT_TRUE(FramesUntil([&] { return request->IsDone(); }));
        EXPECT_TRUE(request->Response().Succeeded()) << request->Response().Error << request->Response().Body;
        EXPECT_EQ(listener.Hits("/signed-in"), 1);
        if (listener.Seen().empty()) return nullptr;
        const std::string query = listener.Seen().back().Query;
        const auto start = query.find("code=") + 5;
        const std::string code = query.substr(start, query.find('&', start) - start);

        std::string answer, error;
        Run(WebRequestHelper::GetRequest(service::Endpoints::WxLogin(code), [&](const std::string& a, const std::string& e) {
            answer = a;
            error = e;
        }));
        EXPECT_TRUE(FramesUntil([&] { return !answer.empty() || !error.empty(); }));
        EXPECT_EQ(error, "");
        auto user = service::FromJson<service::User>(answer);
        EXPECT_TRUE(user.Ok());
        if (!user.Ok()) return nullptr;
        auto kept = std::make_shared<service::User>(std::move(user).Value());
        EXPECT_TRUE(service::Store::UpdateUser(kept));
        return kept;
    }

    std::vector<service::Video> HotList() {
        std::vector<service::Video> videos;
        bool done = false;
        Run(Then(WebRequestHelper::Get<std::vector<service::Video>>(
                     service::Endpoints::UserVideos("test", service::OrderType::Index),
                     [&](std::vector<service::Video> v) { videos = std::move(v); },
                     [](const std::string& e) { ADD_FAILURE() << e; }),
                 [&] { done = true; }));
        EXPECT_TRUE(FramesUntil([&] { return done; }));
        return videos;
    }

    inline static std::unique_ptr<TempDirectory> _serviceDir;
    inline static std::unique_ptr<server::RunningService> _service;
    std::unique_ptr<platform::SoupHttp> _serviceHttp;
};

TEST_F(ServiceRoundTripTest, SignedInTogglesCarryTheBearerTokenAndAClosedScreenChangesNothing) {
    auto user = SignInThroughTheService("roundtrip");
    ASSERT_TRUE(user);
    ASSERT_TRUE(user->AccessToken && !user->AccessToken->empty());
    const std::string token = *user->AccessToken;
    auto videos = HotList();
    ASSERT_GE(videos.size(), 2u);

    // A like on an open screen: the service accepts it (it checks the bearer token) and the
    // callback records it in the user.
    service::VideoActionRequest like{videos[0].Id, user->Id};
    Run(WebRequestHelper::Put<std::string>(service::Endpoints::Like(), service::ToJson(like), [user, v = videos[0]](std::string) {
        user->Liked.push_back(v);
        (void)service::Store::UpdateUser(user);
    }));
    ASSERT_TRUE(FramesUntil([&] { return !user->Liked.empty(); }));

    // A favourite whose screen closes at once: the user stays as it was, in memory and on disk.
    const std::string before = testing_http::ReadFile(service::Store::UserDataPath());
    service::VideoActionRequest favorite{videos[1].Id, user->Id};
    Run(WebRequestHelper::Put<std::string>(service::Endpoints::Favorite(), service::ToJson(favorite),
                                           [user, v = videos[1]](std::string) {
                                               user->MyFavorite.push_back(v);
                                               (void)service::Store::UpdateUser(user);
                                           }));
    CloseScreen();
    FramesFor(0.5);
    EXPECT_TRUE(user->MyFavorite.empty());
    EXPECT_EQ(testing_http::ReadFile(service::Store::UserDataPath()), before);

    // Without the token the same toggle is refused by the service.
    OpenScreen();
    auto refused = _serviceHttp->Send(platform::HttpMethod::Put, service::Endpoints::Favorite(),
                                      {{"Content-Type", "application/json"}}, service::ToJson(favorite));
    ASSERT_TRUE(FramesUntil([&] { return refused->IsDone(); }));
    EXPECT_EQ(refused->Response().Status, 401);

    // Account deletion sends the token in its query as well; the log never shows it.
    std::string deleted;
    Run(WebRequestHelper::Get<std::string>(service::Endpoints::DeleteAccount(*user->Id, token),
                                           [&](std::string answer) { deleted = answer; },
                                           [](const std::string& e) { ADD_FAILURE() << e; }));
    ASSERT_TRUE(FramesUntil([&] { return !deleted.empty(); }));
    EXPECT_EQ(deleted, "deleted");
    // Deleted: the token is no longer good, and the failure is logged with the token left out.
    std::string error;
    Run(WebRequestHelper::Get<std::string>(service::Endpoints::DeleteAccount(*user->Id, token), nullptr,
                                           [&](const std::string& e) { error = e; }));
    ASSERT_TRUE(FramesUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error.rfind("HTTP/1.1 401", 0), 0u) << error;
    EXPECT_TRUE(LogContains("accessToken=:HTTP/1.1 401"));
    ASSERT_FALSE(_log.empty());
    for (const auto& line : _log) EXPECT_EQ(line.Text.find(token), std::string::npos) << line.Text;
}

TEST_F(ServiceRoundTripTest, CachedListsComeFromTheServiceOnceAndThenWithoutTraffic) {
    const std::string key = service::CacheKey(service::CacheType::HomeVideo, "最热");
    std::vector<std::size_t> sizes;
    auto handle = Screen().StartTask(CacheStore::Get<std::vector<service::Video>>(
        key, service::Endpoints::UserVideos("test", service::OrderType::Index),
        [&](std::shared_ptr<std::vector<service::Video>> list) { sizes.push_back(list->size()); },
        RefreshType::GetAndRefresh));
    ASSERT_TRUE(FramesUntil([&] { return !handle.IsRunning(); }));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_GT(sizes[0], 0u);
    EXPECT_TRUE(std::filesystem::exists(_dir.Path() + "/data/HomeVideo最热.json"));

    // After a restart of the app (memory gone) the file answers, and OnlyGetCache fetches nothing.
    CacheStore::ClearMemory();
    const std::size_t started = _serviceHttp->RequestsStarted();
    auto again = Screen().StartTask(CacheStore::Get<std::vector<service::Video>>(
        key, service::Endpoints::UserVideos("test", service::OrderType::Index),
        [&](std::shared_ptr<std::vector<service::Video>> list) { sizes.push_back(list->size()); },
        RefreshType::OnlyGetCache));
    EXPECT_FALSE(again.IsRunning());
    EXPECT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(_serviceHttp->RequestsStarted(), started);

    // Categories and one category's videos, keyed by the type's name.
    std::shared_ptr<std::vector<service::Category>> categories;
    Run(CacheStore::Get<std::vector<service::Category>>(service::CacheKey(service::CacheType::Category),
                                                        service::Endpoints::Categories(),
                                                        [&](auto list) { categories = list; }, RefreshType::OnlyRefresh));
    ASSERT_TRUE(FramesUntil([&] { return categories != nullptr; }));
    ASSERT_FALSE(categories->empty());
    const std::string id = categories->front().Id.value_or("");
    std::shared_ptr<std::vector<service::Video>> inCategory;
    Run(CacheStore::Get<std::vector<service::Video>>(service::CacheKey(service::CacheType::CategoryVideo, id),
                                                     service::Endpoints::CategoryVideos(id),
                                                     [&](auto list) { inCategory = list; }, RefreshType::GetAndRefresh));
    ASSERT_TRUE(FramesUntil([&] { return inCategory != nullptr; }));
    EXPECT_TRUE(std::filesystem::exists(_dir.Path() + "/data/Category.json"));
    EXPECT_TRUE(std::filesystem::exists(_dir.Path() + "/data/CategoryVideo" + id + ".json"));
    EXPECT_TRUE(_toasts.empty());
}

TEST_F(ServiceRoundTripTest, CoversFromTheServiceDownloadOnceAndThenComeFromTheCache) {
    testing_http::WriteFile(_service->MediaDirectory() + "/bench-cover.png", testing_http::PngBytes(12, 9));
    const std::string url = Origin() + "/video-game/files/bench-cover.png";
    const std::size_t before = _serviceHttp->RequestsStarted();
    std::vector<std::string> order;
    engine::Node& first = Screen().AddChild("Card1");
    engine::Node& second = Screen().AddChild("Card2");
    Run(WebRequestHelper::GetTextureFromUrl(url, &first, [&](std::shared_ptr<engine::Texture> t) {
        order.push_back("card 1 " + std::to_string(t->Width()) + "x" + std::to_string(t->Height()));
    }));
    Run(WebRequestHelper::GetTextureFromUrl(url, &second, [&](std::shared_ptr<engine::Texture> t) {
        order.push_back("card 2 " + std::to_string(t->Width()) + "x" + std::to_string(t->Height()));
    }));
    ASSERT_TRUE(FramesUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"card 1 12x9", "card 2 12x9"}));
    EXPECT_EQ(_serviceHttp->RequestsStarted() - before, 1u);
    // The in-process service's port is new on every start, so the cache name leaves it out.
    EXPECT_TRUE(std::filesystem::exists(_dir.Path() + "/data/Documents/https:127.0.0.1video-gamefilesbench-cover.png"));

    // Scrolling back to the card: the picture comes from the file, in the same frame, no request.
    std::shared_ptr<engine::Texture> again;
    Run(WebRequestHelper::GetTextureFromUrl(url, &first, [&](std::shared_ptr<engine::Texture> t) { again = t; }));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Width(), 12);
    EXPECT_EQ(_serviceHttp->RequestsStarted() - before, 1u);
}

}  // namespace
