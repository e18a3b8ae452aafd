#pragma once
// The world the catalogue screens are tested in: the real companion service on 127.0.0.1 (one per
// test program, its own folder and ports, with the seed catalogue), a headless app whose frames
// pump the GLib context a libsoup client runs on, every screen registered (the shell's and the
// catalogue's), the Store on the test's own data directory, and people signed in on the service.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/CatalogueNames.h"
#include "catalogue/CatalogueScenes.h"
#include "engine/AudioPlayer.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/ScrollView.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "platform/http/HttpTestSupport.h"
#include "platform/http/SoupHttp.h"
#include "platform/net/GLibMainContextPump.h"
#include "server/Database.h"
#include "server/Service.h"
#include "service/AppServices.h"
#include "service/Category.h"
#include "service/Json.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/Video.h"
#include "service/web/CacheStore.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenRegistry.h"
#include "support/SignIn.h"

namespace catalogue::testing {

using testing_http::TempDirectory;

// A loopback port that nobody listens on: taken from the system and let go again at once.
inline int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

class CatalogueTest : public ::testing::Test {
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

    // `apiPort` 0: the test's service; another port points the app at a service that is not there.
    void SetUp() override { Start(_service ? _service->ApiPort() : 0); }

    void Start(int apiPort) {
        ASSERT_TRUE(_service);
        _context = g_main_context_new();
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        platform::SoupHttpOptions options;
        options.Context = _context;
        options.CaFile = _service->CaCertificateFile();
        auto http = platform::SoupHttp::Create(options);
        ASSERT_TRUE(http) << http.Error();
        _http = std::move(http).Value();
        _services.Http = _http.get();
        _services.Toast = [this](const std::string& text) { _toasts.push_back(text); };
        _installed.emplace(_services);

        auto settings = service::Settings::Defaults();
        ASSERT_TRUE(settings.Set("service_host", "127.0.0.1").Ok());
        ASSERT_TRUE(settings.Set("api_port", std::to_string(apiPort)).Ok());
        ASSERT_TRUE(settings.Set("data_dir", _dir.Path() + "/data").Ok());
        service::Store::Configure(std::move(settings));
        service::CacheStore::ClearMemory();

        _app = std::make_unique<engine::TestApp>();
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        shell::ScreenRegistry::RegisterScreens(_app->Scenes());
        catalogue::RegisterScenes(_app->Scenes());
        shell::ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }

    void TearDown() override {
        _app.reset();
        shell::MySceneManager::Reset();
        service::CacheStore::ClearMemory();
        service::Store::SelecetedVideo.reset();
        service::Store::SelectedUser.reset();
        _installed.reset();
        _services = {};
        _http.reset();
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
    }

    service::User Person(const std::string& name) {
        return test::support::SignInDirectly(_serviceDir->Path() + "/service", name);
    }
    void SignInOnTheApp(const service::User& user) {
        ASSERT_TRUE(service::Store::UpdateUser(std::make_shared<service::User>(user)));
    }
    std::string Api() const { return "https://127.0.0.1:" + std::to_string(_service->ApiPort()) + "/Workout"; }

    // A GET of the service outside the app (as `as`, or signed out): the body.
    std::string Call(const std::string& path, const service::User* as = nullptr) {
        std::vector<platform::HttpHeader> headers;
        if (as) headers.push_back({"Authorization", "Bearer " + as->AccessToken.value_or("")});
        auto request = _http->Send(platform::HttpMethod::Get, Api() + path, headers, {});
        EXPECT_TRUE(FramesUntil([&] { return request->IsDone(); })) << path;
        EXPECT_TRUE(request->Response().Succeeded()) << path << ": " << request->Response().Body;
        return request->Response().Body;
    }
    std::vector<service::Video> VideosAt(const std::string& path, const service::User* as = nullptr) {
        auto list = service::FromJson<std::vector<service::Video>>(Call(path, as));
        EXPECT_TRUE(list.Ok());
        return list.Ok() ? list.Value() : std::vector<service::Video>{};
    }

    // A cache file as an earlier run left it.
    template <class T>
    void WriteCache(const std::string& key, const T& value) {
        std::filesystem::create_directories(_dir.Path() + "/data");
        testing_http::WriteFile(service::CacheStore::CachePath(key), service::ToJson(value));
    }
    std::string CacheFile(const std::string& key) const { return service::CacheStore::CachePath(key); }

    bool FramesUntil(const std::function<bool()>& done, double seconds = 20) {
        return testing_http::RunUntil([this] { _app->Frame(); }, done, seconds);
    }
    void FramesFor(double seconds) {
        testing_http::RunUntil([this] { _app->Frame(); }, [] { return false; }, seconds);
    }

    engine::Node* In(const std::string& screen, const std::string& path) {
        engine::Scene* scene = _app->Scenes().GetSceneByName(screen);
        return scene ? scene->Find(path) : nullptr;
    }
    void Click(engine::Node* node) {
        ASSERT_NE(node, nullptr);
        node->Get<engine::Button>().Click();
    }
    static std::string TextOf(engine::Node& row, const char* path) {
        engine::Node* node = row.Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node ? node->Get<engine::Text>().Content() : "";
    }
    static engine::Color ColorOf(engine::Node& row, const char* path) {
        engine::Node* node = row.Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node ? node->Get<engine::Text>().GetColor() : engine::Color{};
    }
    int Clicks() {
        engine::Node* click = _app->Scenes().FindNode("click");
        return click ? click->Get<engine::AudioPlayer>().PlayCount() : -1;
    }
    bool Loaded(const std::string& screen) { return _app->Scenes().GetSceneByName(screen) != nullptr; }

    // A video of the catalogue for a cached list: no pictures, so that binding asks nothing.
    static service::Video Made(const std::string& id, int width, int liked = 0) {
        service::Video video;
        video.Id = id;
        video.Title = "标题 " + id;
        video.Width = width;
        video.Height = width == 1280 ? 720 : 1280;
        video.VideoLengthInSecond = 65;
        video.Liked = liked;
        video.Creator = service::UserBasicInfo{"creator-" + id, "作者 " + id, std::nullopt};
        return video;
    }

    TempDirectory _dir;
    GMainContext* _context = nullptr;
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<platform::SoupHttp> _http;
    service::AppServices _services;
    std::optional<service::ScopedAppServices> _installed;
    std::vector<std::string> _toasts;
    std::unique_ptr<engine::TestApp> _app;
    inline static std::unique_ptr<TempDirectory> _serviceDir;
    inline static std::unique_ptr<server::RunningService> _service;
};

}  // namespace catalogue::testing
