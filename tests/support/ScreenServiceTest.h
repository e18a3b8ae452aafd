#pragma once
// The world every screen test against the companion service runs in: the real service on
// 127.0.0.1 (one per test program, its own folder and ports), a headless app whose frames pump
// the GLib context a libsoup client runs on, the shell's screens and the test's own registered,
// the Store over each test's own data folder, people signed in straight through the service's
// database, requests of other people made outside the app, and every toast the user saw.

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "platform/bridges/ScreenRotation.h"
#include "platform/http/SoupHttp.h"
#include "platform/net/GLibMainContextPump.h"
#include "server/Accounts.h"
#include "server/Catalogue.h"
#include "server/Database.h"
#include "server/Service.h"
#include "service/AppServices.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/TempDirectory.h"
#include "service/User.h"
#include "service/web/CacheStore.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenRegistry.h"
#include "shell/ToastOverlay.h"

namespace test::support {

using TempFolder = service::testing::TempDirectory;

class ScreenServiceTest : public ::testing::Test {
protected:
    // Whether the service makes its sample clips and pictures (slower; for pictures and practice).
    // `prepare` puts files into the service's data folder before it starts.
    static void StartService(bool media, const std::function<void(const std::string& serviceData)>& prepare = {}) {
        _serviceFolder = std::make_unique<TempFolder>();
        if (prepare) prepare(ServiceData());
        server::ServiceOptions options;
        options.DataDirectory = ServiceData();
        options.Host = "127.0.0.1";
        options.ApiPort = 0;
        options.Port = 0;
        options.GenerateSampleMedia = media;
        auto running = server::Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
        _service = std::move(running).Value();
    }
    static void SetUpTestSuite() { StartService(false); }
    static void TearDownTestSuite() {
        _service.reset();
        _serviceFolder.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(_service);
        _context = g_main_context_new();
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        Start(375, 812);
    }

    void TearDown() override {
        Stop();
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
    }

    // The test's own screens, registered on every new app after the shell's.
    virtual void RegisterScenes(engine::TestApp& app) = 0;
    // The test's own settings over the defaults, and its own stand-ins among the services (a
    // clipboard, a gallery), for every new app.
    virtual void ConfigureSettings(service::Settings&) {}
    virtual void AddServices(service::AppServices&) {}

    // A run of the app on a display of that size, over this test's data folder, asking the
    // test's service (or the one at `_apiPort` when that is set: a service that is not there).
    virtual void Start(int width, int height) {
        Stop();
        auto settings = service::Settings::Defaults();
        ASSERT_TRUE(settings.Set("service_host", "127.0.0.1").Ok());
        ASSERT_TRUE(settings.Set("api_port", std::to_string(_apiPort ? _apiPort : _service->ApiPort())).Ok());
        ASSERT_TRUE(settings.Set("data_dir", _dir.Path() + "/data").Ok());
        ASSERT_TRUE(settings.Set("ca_file", _service->CaCertificateFile()).Ok());
        ConfigureSettings(settings);
        service::Store::Configure(std::move(settings));
        service::CacheStore::ClearMemory();
        platform::SoupHttpOptions options;
        options.Context = _context;
        options.CaFile = _service->CaCertificateFile();
        auto http = platform::SoupHttp::Create(options);
        ASSERT_TRUE(http) << http.Error();
        _http = std::move(http).Value();
        _services.Http = _http.get();
        // Tests that read toasts as they are asked for, rather than as they come on screen.
        if (_toastsAsAsked) _services.Toast = [this](const std::string& text) { _toasts.push_back(text); };
        AddServices(_services);
        _installed.emplace(_services);
        _app = std::make_unique<engine::TestApp>(width, height);
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        shell::ScreenRegistry::RegisterScreens(_app->Scenes());
        RegisterScenes(*_app);
        shell::ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }

    // Ends the app's run and forgets what a screen left in the Store for the next one.
    virtual void Stop() {
        _app.reset();
        _installed.reset();
        _services = {};
        _http.reset();
        shell::MySceneManager::Reset();
        platform::ScreenRotation::Reset();
        service::CacheStore::ClearMemory();
        service::Store::SelecetedVideo.reset();
        service::Store::SelectedUser.reset();
        service::Store::SelectedMessage.reset();
        service::Store::RedirectFrom = service::RedirectFrom::Unknown;
        service::Store::IsNeedRefershSelectVideoPage = false;
        service::Store::SelectedPage = service::Pages::Mine;
        _toasts.clear();
        _shownToast.clear();
    }

    static std::string ServiceData() { return _serviceFolder->Path() + "/service"; }
    static std::string Origin() { return "https://127.0.0.1:" + std::to_string(_service->ApiPort()); }
    static std::string Api() { return Origin() + "/Workout"; }
    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // A sign-in code of the service for `name` (the account is made on first use), with the
    // avatar path `avatarPath` of the service when one is given.
    static std::string SignInCode(const std::string& name, const std::string& avatarPath = {}) {
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        EXPECT_TRUE(db) << db.Error();
        if (!db) return {};
        server::Accounts accounts(*db.Value(), 300);
        auto code = accounts.IssueCode(name, "secret-pass-1", avatarPath, NowMs());
        EXPECT_TRUE(code.Ok()) << name;
        return code.Ok() ? code.Value() : std::string();
    }
    // The User record with a new access token of `name` at the service, as the sign-in page and
    // the app's sign-in call would give it; not kept by the app.
    static service::User Person(const std::string& name, const std::string& avatarPath = {}) {
        const std::string code = SignInCode(name, avatarPath);
        if (code.empty()) return {};
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        EXPECT_TRUE(db) << db.Error();
        if (!db) return {};
        server::Accounts accounts(*db.Value(), 300);
        server::Catalogue catalogue(*db.Value(), Origin());
        auto user = accounts.Redeem(code, NowMs(), catalogue);
        EXPECT_TRUE(user.Ok()) << name;
        if (!user.Ok()) return {};
        EXPECT_TRUE(user.Value().Id && user.Value().AccessToken) << name;
        return user.Value();
    }
    // `user` becomes the app's signed-in user, as the sign-in screen makes it.
    std::shared_ptr<service::User> SignInOnTheApp(const service::User& user) {
        auto kept = std::make_shared<service::User>(user);
        EXPECT_TRUE(service::Store::UpdateUser(kept));
        return kept;
    }
    std::shared_ptr<service::User> SignIn(const std::string& name, const std::string& avatarPath = {}) {
        service::User user = Person(name, avatarPath);
        if (!user.Id) return nullptr;
        return SignInOnTheApp(user);
    }

    // A request to the service outside the app, as `as` (or signed out). Without `status` the
    // answer must be a success; the answer's body.
    std::string Send(platform::HttpMethod method, const std::string& path, const service::User* as = nullptr,
                     const std::string& body = {}, int* status = nullptr) {
        std::vector<platform::HttpHeader> headers;
        if (as) headers.push_back({"Authorization", "Bearer " + as->AccessToken.value_or("")});
        if (!body.empty()) headers.push_back({"Content-Type", "application/json"});
        auto request = _http->Send(method, Api() + path, headers, body);
        EXPECT_TRUE(FramesUntil([&] { return request->IsDone(); })) << path;
        if (status) *status = request->Response().Status;
        else
            EXPECT_TRUE(request->Response().Succeeded())
                << path << ": " << request->Response().Error << " " << request->Response().Body;
        return request->Response().Body;
    }

    // Frames until `done` holds or `seconds` of real time passed (answers of the service take
    // real time, whatever the app's clock does), noting the toasts they show.
    bool FramesUntil(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void FramesFor(double seconds) {
        FramesUntil([] { return false; }, seconds);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            _app->Frame();
            NoteToast();
        }
    }

    // The toasts seen so far, in order; a toast is noted when it comes on screen (each shows for
    // its whole time, so the same words twice are seen twice).
    void NoteToast() {
        auto& overlay = shell::ToastOverlay::Install(_app->GetApp());
        const std::string now = overlay.IsShowing() ? overlay.Current() : std::string();
        if (now != _shownToast && !now.empty()) _toasts.push_back(now);
        _shownToast = now;
    }
    // The toasts of `text` seen so far and every toast still waiting its turn (a toast that follows
    // one of the same words shows without a gap, so it is counted while it waits).
    int ToastsOf(const std::string& text) {
        return ToastCount(text) + static_cast<int>(shell::ToastOverlay::Install(_app->GetApp()).Waiting());
    }
    // Lets every toast run its time, noting each.
    void DrainToasts() {
        auto& overlay = shell::ToastOverlay::Install(_app->GetApp());
        for (int i = 0; i < 100000 && (overlay.IsShowing() || overlay.Waiting() > 0); ++i) Frames(1);
    }
    // Lets every toast run its time and forgets them, so that the next one is seen alone.
    void ClearToasts() {
        auto& overlay = shell::ToastOverlay::Install(_app->GetApp());
        _app->RunUntil([&] { return !overlay.IsShowing() && overlay.Waiting() == 0; }, 120);
        _app->Frame();
        _toasts.clear();
        _shownToast.clear();
    }
    bool Toasted(const std::string& text) const {
        for (const auto& t : _toasts)
            if (t == text) return true;
        return false;
    }
    int ToastCount(const std::string& text) const {
        int n = 0;
        for (const auto& t : _toasts) n += t == text ? 1 : 0;
        return n;
    }

    engine::TestApp& App() { return *_app; }
    engine::Scene* SceneOf(const std::string& name) { return _app->Scenes().GetSceneByName(name); }
    bool IsLoaded(const std::string& name) { return SceneOf(name) != nullptr; }
    std::vector<std::string> LoadedScreens() {
        std::vector<std::string> names;
        for (const auto& scene : _app->Scenes().LoadedScenes()) names.push_back(scene->Name());
        return names;
    }
    // The node at `path` of the front screen named `screen` (a screen may be open twice, as the
    // creator page is from a creator's own video).
    engine::Node* In(const std::string& screen, const std::string& path) {
        engine::Scene* front = nullptr;
        for (const auto& scene : _app->Scenes().LoadedScenes())
            if (scene->Name() == screen) front = scene.get();
        return front ? front->Find(path) : nullptr;
    }
    void Click(engine::Node* node) {
        ASSERT_NE(node, nullptr);
        node->Get<engine::Button>().Click();
        NoteToast();
    }
    void Click(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        Click(node);
    }
    // The text of the node at `path`, or of the first text below it.
    std::string TextAt(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        EXPECT_NE(node, nullptr) << screen << ": " << path;
        return node ? TextIn(*node) : std::string();
    }
    static std::string TextIn(engine::Node& node) {
        if (auto* text = node.GetComponent<engine::Text>()) return text->Content();
        auto* below = node.GetComponentInChildren<engine::Text>(true);
        return below ? below->Content() : std::string();
    }
    void Type(const std::string& screen, const std::string& path, const std::string& text) {
        engine::Node* node = In(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        node->Get<engine::InputField>().SetText(text);
    }

    static inline std::unique_ptr<TempFolder> _serviceFolder;
    static inline std::unique_ptr<server::RunningService> _service;
    // Set in a test's constructor: toasts are listed as the app asks for them, not as they show.
    bool _toastsAsAsked = false;
    int _apiPort = 0;
    TempFolder _dir;
    GMainContext* _context = nullptr;
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<platform::SoupHttp> _http;
    service::AppServices _services;
    std::optional<service::ScopedAppServices> _installed;
    std::unique_ptr<engine::TestApp> _app;
    std::vector<std::string> _toasts;
    std::string _shownToast;
};

}  // namespace test::support
