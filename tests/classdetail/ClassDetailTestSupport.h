#pragma once
// The world the detail page and the creator page are tested in: the real companion service on
// 127.0.0.1 with its seed catalogue (one per test program, its own folder and ports), a headless
// app whose frames pump the GLib context a libsoup client runs on, the shell's screens with the
// sign-in screen and these two registered, the Store over each test's own data folder, people
// signed in straight through the service's database, and every toast the user was shown.

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/AccountScenes.h"
#include "classdetail/ClassDetailScenes.h"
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
#include "service/Json.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/TempDirectory.h"
#include "service/User.h"
#include "service/UserDetail.h"
#include "service/Video.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenRegistry.h"
#include "shell/ToastOverlay.h"

namespace classdetail::testing {

using TempFolder = service::testing::TempDirectory;

class ClassDetailTest : public ::testing::Test {
protected:
    // Whether the service makes its sample clips and pictures (slower; for the pictures and the
    // practice screen).
    static void StartService(bool media) {
        _serviceFolder = std::make_unique<TempFolder>();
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

    // Registers further screens on a new app (the practice screens in the flow test).
    virtual void RegisterMore(engine::TestApp&) {}

    void Start(int width, int height) {
        Stop();
        auto settings = service::Settings::Defaults();
        ASSERT_TRUE(settings.Set("service_host", "127.0.0.1").Ok());
        ASSERT_TRUE(settings.Set("api_port", std::to_string(_service->ApiPort())).Ok());
        ASSERT_TRUE(settings.Set("data_dir", _dir.Path() + "/data").Ok());
        ASSERT_TRUE(settings.Set("ca_file", _service->CaCertificateFile()).Ok());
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
        classdetail::RegisterScenes(_app->Scenes());
        RegisterMore(*_app);
        shell::ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }

    void Stop() {
        _app.reset();
        _installed.reset();
        _services = {};
        _http.reset();
        shell::MySceneManager::Reset();
        platform::ScreenRotation::Reset();
        service::Store::SelecetedVideo.reset();
        service::Store::SelectedUser.reset();
        service::Store::RedirectFrom = service::RedirectFrom::Unknown;
        service::Store::IsNeedRefershSelectVideoPage = false;
        _toasts.clear();
        _shownToast.clear();
    }

    static std::string ServiceData() { return _serviceFolder->Path() + "/service"; }
    static std::string Origin() { return "https://127.0.0.1:" + std::to_string(_service->ApiPort()); }
    static std::string Api() { return Origin() + "/Workout"; }

    // A sign-in code of the service for `name` (the account is made on first use).
    static std::string SignInCode(const std::string& name) {
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        EXPECT_TRUE(db) << db.Error();
        if (!db) return {};
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        server::Accounts accounts(*db.Value(), 300);
        auto code = accounts.IssueCode(name, "secret-pass-1", "", now);
        EXPECT_TRUE(code.Ok()) << name;
        return code.Ok() ? code.Value() : std::string();
    }
    // `name` signed in at the service, kept as the app's signed-in user, as the sign-in screen does.
    std::shared_ptr<service::User> SignIn(const std::string& name) {
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        EXPECT_TRUE(db) << db.Error();
        if (!db) return nullptr;
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        server::Accounts accounts(*db.Value(), 300);
        auto code = accounts.IssueCode(name, "secret-pass-1", "", now);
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

    // A GET of the service outside the app, as `as` (or signed out): the answer's body.
    std::string Call(const std::string& path, const service::User* as = nullptr, int* status = nullptr) {
        std::vector<platform::HttpHeader> headers;
        if (as) headers.push_back({"Authorization", "Bearer " + as->AccessToken.value_or("")});
        auto request = _http->Send(platform::HttpMethod::Get, Api() + path, headers, {});
        EXPECT_TRUE(FramesUntil([&] { return request->IsDone(); })) << path;
        if (status) *status = request->Response().Status;
        return request->Response().Body;
    }
    // A catalogue video as the home list gives it.
    service::Video CatalogueVideo(const std::string& id) {
        auto list = service::FromJson<std::vector<service::Video>>(Call("/api/workout/users/test/videos?type=Latest"));
        EXPECT_TRUE(list.Ok());
        if (list.Ok())
            for (const service::Video& video : list.Value())
                if (video.Id == id) return video;
        ADD_FAILURE() << "no catalogue video " << id;
        return {};
    }
    service::UserDetail Profile(const std::string& creatorId) {
        auto detail = service::FromJson<service::UserDetail>(Call("/api/workout/users/" + creatorId + "/profile"));
        EXPECT_TRUE(detail.Ok());
        return detail.Ok() ? detail.Value() : service::UserDetail{};
    }

    // Opens the detail page on `video` and lets it start.
    engine::Scene& OpenDetail(const service::Video& video) {
        service::Store::SelecetedVideo = std::make_shared<service::Video>(video);
        engine::Scene& scene = _app->LoadScene("ClassDetails");
        Frames(2);
        return scene;
    }

    bool FramesUntil(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Frames of the app, noting the toasts they show.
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
    void FramesFor(double seconds) {
        FramesUntil([] { return false; }, seconds);
    }

    engine::Scene* SceneOf(const std::string& name) { return _app->Scenes().GetSceneByName(name); }
    bool IsLoaded(const std::string& name) { return SceneOf(name) != nullptr; }
    // The node at `path` of the front screen named `screen`.
    engine::Node* In(const std::string& screen, const std::string& path) {
        engine::Scene* front = nullptr;
        for (const auto& scene : _app->Scenes().LoadedScenes())
            if (scene->Name() == screen) front = scene.get();
        return front ? front->Find(path) : nullptr;
    }
    void Click(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        node->Get<engine::Button>().Click();
    }
    std::string TextAt(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        EXPECT_NE(node, nullptr) << screen << ": " << path;
        if (!node) return {};
        if (auto* text = node->GetComponent<engine::Text>()) return text->Content();
        auto* below = node->GetComponentInChildren<engine::Text>(true);
        return below ? below->Content() : std::string();
    }
    void Type(const std::string& screen, const std::string& path, const std::string& text) {
        engine::Node* node = In(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        node->Get<engine::InputField>().SetText(text);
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

}  // namespace classdetail::testing
