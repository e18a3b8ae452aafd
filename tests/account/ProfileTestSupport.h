#pragma once
// The world the account screens' tests run in: the real companion service on 127.0.0.1 (one per
// test program, its own folder and ports), a headless app with every screen registered (the
// shell's and the account screens) whose frames pump a GLib context with a libsoup client on it,
// the Store over a fresh data folder of each test, sign-ins straight through the service's
// database, and the toasts the user saw.

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/AccountScenes.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "platform/bridges/ScreenRotation.h"
#include "platform/http/SoupHttp.h"
#include "platform/net/GLibMainContextPump.h"
#include "render/PngWriter.h"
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
#include "shell/MySceneManager.h"
#include "shell/ScreenRegistry.h"
#include "shell/ToastOverlay.h"

namespace account::testing {

// The tests' temporary folders are the service tests' own.
using TempFolder = service::testing::TempDirectory;

class AccountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        _serviceFolder = std::make_unique<TempFolder>();
        server::ServiceOptions options;
        options.DataDirectory = ServiceData();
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

    // A run of the app on a display of that size, over this test's data folder.
    virtual void Start(int width, int height) {
        Stop();
        auto settings = service::Settings::Defaults();
        ASSERT_TRUE(settings.Set("service_host", "127.0.0.1").Ok());
        ASSERT_TRUE(settings.Set("api_port", std::to_string(_service->ApiPort())).Ok());
        ASSERT_TRUE(settings.Set("data_dir", _dir.Path() + "/data").Ok());
        service::Store::Configure(std::move(settings));
        platform::SoupHttpOptions options;
        options.Context = _context;
        options.CaFile = _service->CaCertificateFile();
        auto http = platform::SoupHttp::Create(options);
        ASSERT_TRUE(http) << http.Error();
        _http = std::move(http).Value();
        _services.Http = _http.get();
        _installed.emplace(_services);
        _app = std::make_unique<engine::TestApp>(width, height);
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        shell::ScreenRegistry::RegisterScreens(_app->Scenes());
        account::RegisterScenes(_app->Scenes());
        shell::ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }

    virtual void Stop() {
        _app.reset();
        _installed.reset();
        _services.Http = nullptr;
        _http.reset();
        shell::MySceneManager::Reset();
        platform::ScreenRotation::Reset();
        _toasts.clear();
        _shownToast.clear();
    }

    static std::string ServiceData() { return _serviceFolder->Path() + "/service"; }
    static std::string Origin() { return "https://127.0.0.1:" + std::to_string(_service->ApiPort()); }

    // Signs `name` in at the service (the account is made on first use) with the avatar file
    // `avatar` of the service's media folder when one is given, and keeps the answer as the
    // signed-in user, as the sign-in screen does.
    std::shared_ptr<service::User> SignIn(const std::string& name, const std::string& avatar = {}) {
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        EXPECT_TRUE(db) << db.Error();
        if (!db) return nullptr;
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        server::Accounts accounts(*db.Value(), 300);
        const std::string avatarPath = avatar.empty() ? std::string() : std::string(server::Catalogue::MediaPrefix) + avatar;
        auto code = accounts.IssueCode(name, "secret-pass-1", avatarPath, now);
        EXPECT_TRUE(code.Ok()) << name;
        if (!code.Ok()) return nullptr;
        server::Catalogue catalogue(*db.Value(), Origin());
        auto user = accounts.Redeem(code.Value(), now, catalogue);
        EXPECT_TRUE(user.Ok()) << name;
        if (!user.Ok()) return nullptr;
        auto kept = std::make_shared<service::User>(user.Value());
        EXPECT_TRUE(service::Store::UpdateUser(kept));
        return kept;
    }

    // Whether the service still knows the account whose access token this is.
    static bool ServiceKnowsToken(const std::string& token) {
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        EXPECT_TRUE(db) << db.Error();
        if (!db) return false;
        return server::Accounts(*db.Value(), 300).UserForToken(token).has_value();
    }

    // A `side` x `side` PNG of one colour (0xRRGGBBAA) in the service's media folder.
    static void WriteAvatar(const std::string& file, int side, std::uint32_t rgba) {
        const std::string folder = server::Service::MediaPath(ServiceData());
        std::filesystem::create_directories(folder);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side * 4));
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
            pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
            pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
            pixels[i + 3] = static_cast<std::uint8_t>(rgba);
        }
        auto written = render::PngWriter::Write(folder + "/" + file, side, side, pixels.data());
        ASSERT_TRUE(written.Ok()) << written.Error();
    }

    engine::TestApp& App() { return *_app; }
    engine::Scene* SceneOf(const std::string& name) { return _app->Scenes().GetSceneByName(name); }
    bool IsLoaded(const std::string& name) { return SceneOf(name) != nullptr; }
    engine::Node* In(const std::string& screen, const std::string& path) {
        engine::Scene* scene = SceneOf(screen);
        return scene ? scene->Find(path) : nullptr;
    }
    void Click(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        node->Get<engine::Button>().Click();
        NoteToast();
    }
    std::vector<std::string> LoadedScreens() {
        std::vector<std::string> names;
        for (const auto& scene : _app->Scenes().LoadedScenes()) names.push_back(scene->Name());
        return names;
    }

    // Frames until `done` holds or `seconds` of real time passed (answers of the service take
    // real time, whatever the app's clock does).
    bool FramesUntil(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            _app->Frame();
            NoteToast();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void FramesFor(double seconds) {
        FramesUntil([] { return false; }, seconds);
    }

    // The toasts seen so far, in order; a toast is noted when it comes on screen.
    void NoteToast() {
        auto& overlay = shell::ToastOverlay::Install(_app->GetApp());
        const std::string now = overlay.IsShowing() ? overlay.Current() : std::string();
        if (now != _shownToast && !now.empty()) _toasts.push_back(now);
        _shownToast = now;
    }
    // Lets every toast run its time, so that the next one is seen even with the same words.
    void ClearToasts() {
        auto& overlay = shell::ToastOverlay::Install(_app->GetApp());
        _app->RunUntil([&] { return !overlay.IsShowing() && overlay.Waiting() == 0; }, 120);
        _app->Frame();
        _toasts.clear();
        _shownToast.clear();
    }

    static inline std::unique_ptr<TempFolder> _serviceFolder;
    static inline std::unique_ptr<server::RunningService> _service;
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

}  // namespace account::testing
