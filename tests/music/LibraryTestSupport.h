/*
 * Runs app screens in gtest against a live local service reached over HTTPS. A derived suite has
 * to call StartService before its first test; SetUp then builds the client side afresh, from the
 * GLib context up to the registered screens, and TearDown takes it apart again. The service and
 * its database outlive the single test, so people signed in there remain for the next one, while
 * the Store's data folder belongs to one test. Network replies reach the app as frames pump the
 * GLib context, and Frames also notes the toasts, so tests wait through FramesUntil rather than by
 * sleeping.
 */
#pragma once
// The world the music picker and the my-videos screen are tested in: the real companion service
// on 127.0.0.1 (one per test program, its own folder and ports), a headless app whose frames pump
// the GLib context a libsoup client runs on, the shell's screens with these two registered, the
// Store over each test's own data folder, people signed in straight through the service's
// database, a stand-in gallery that answers what the test says, and the toasts the user saw.

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "music/MusicScenes.h"
#include "myvideos/MyVideosScenes.h"
#include "platform/bridges/ScreenRotation.h"
#include "platform/http/SoupHttp.h"
#include "platform/net/GLibMainContextPump.h"
#include "server/Accounts.h"
#include "server/Catalogue.h"
#include "server/Database.h"
#include "server/Service.h"
#include "server/media/SampleMedia.h"
#include "service/AppServices.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/TempDirectory.h"
#include "service/User.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenRegistry.h"
#include "shell/ToastOverlay.h"

namespace library::testing {

using TempFolder = service::testing::TempDirectory;

class LibraryTest : public ::testing::Test {
protected:
    // `music`: whether the service's media folder holds its sample music (made here alone: the
    // whole sample catalogue would take most of a test's time on a small machine).
    static void StartService(bool music) {
        _serviceFolder = std::make_unique<TempFolder>();
        server::ServiceOptions options;
        // SignIn rebuilds this path, folder plus /service, to find the database, so the two must
        // change together.
        options.DataDirectory = _serviceFolder->Path() + "/service";
        options.Host = "127.0.0.1";
        // Port 0 lets the system choose a free port, so test programs can run side by side; the
        // port chosen is read back with ApiPort().
        options.ApiPort = 0;
        options.Port = 0;
        options.GenerateSampleMedia = false;
        if (music) {
            server::SampleFile sample;
            sample.Type = server::SampleFile::Kind::Music;
            sample.Name = "sample-music.mp3";
            sample.Seconds = 2;
            auto made = server::SampleMedia::EnsureFiles(server::Service::MediaPath(options.DataDirectory), {sample}, {});
            // A failed ASSERT only leaves this function; _service then stays null and the check at
            // the top of SetUp fails each test.
            ASSERT_TRUE(made.Ok()) << made.Error();
        }
        auto running = server::Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
        _service = std::move(running).Value();
    }
    static void TearDownTestSuite() {
        _service.reset();
        _serviceFolder.reset();
    }

    // Settings of the test beyond the service's address and the data folder.
    virtual void MoreSettings(service::Settings&) {}

    void SetUp() override {
        ASSERT_TRUE(_service);
        // Being thread-default, this private context receives the asynchronous GLib work started
        // on this thread, and nothing moves there until the pump runs it.
        _context = g_main_context_new();
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        auto settings = service::Settings::Defaults();
        ASSERT_TRUE(settings.Set("service_host", "127.0.0.1").Ok());
        ASSERT_TRUE(settings.Set("api_port", std::to_string(_service->ApiPort())).Ok());
        ASSERT_TRUE(settings.Set("data_dir", _dir.Path() + "/data").Ok());
        // The service answers over https with a certificate of its own, so both the settings and
        // the HTTP client are given its CA file.
        ASSERT_TRUE(settings.Set("ca_file", _service->CaCertificateFile()).Ok());
        MoreSettings(settings);
        service::Store::Configure(std::move(settings));
        platform::SoupHttpOptions options;
        options.Context = _context;
        options.CaFile = _service->CaCertificateFile();
        auto http = platform::SoupHttp::Create(options);
        ASSERT_TRUE(http) << http.Error();
        _http = std::move(http).Value();
        // _services keeps a plain pointer, so _http must stay alive until the services are
        // uninstalled.
        _services.Http = _http.get();
        _services.PickFromGallery = [this](const std::string& title, const std::string& mime,
                                           std::function<void(std::optional<std::string>)> done) {
            _picks.push_back({title, mime});
            done(_nextPick);
        };
        _installed.emplace(_services);
        _app = std::make_unique<engine::TestApp>(375, 812);
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        shell::ScreenRegistry::RegisterScreens(_app->Scenes());
        music::RegisterScenes(_app->Scenes());
        myvideos::RegisterScenes(_app->Scenes());
        shell::ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }

    void TearDown() override {
        // Taken down in reverse of SetUp: the app with its screens goes before the services it
        // uses, and those before the HTTP client they point to.
        _app.reset();
        _installed.reset();
        _http.reset();
        // These are process-wide and would otherwise carry one test's choices into the next.
        shell::MySceneManager::Reset();
        platform::ScreenRotation::Reset();
        service::Store::SelecetedVideo.reset();
        service::Store::SelectedUser.reset();
        service::Store::RedirectFrom = service::RedirectFrom::Unknown;
        // Rounds of pumping let callbacks still queued on the context run while it exists;
        // afterwards the context is popped before its reference is given up.
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
    }

    static std::string Origin() { return "https://127.0.0.1:" + std::to_string(_service->ApiPort()); }

    // `name` signed in at the service and kept as the app's signed-in user, as the sign-in screen does.
    std::shared_ptr<service::User> SignIn(const std::string& name) {
        // Opens the running service's own database, so the account is one that the service knows
        // when the app calls it.
        auto db = server::Database::Open(server::Service::DatabasePath(_serviceFolder->Path() + "/service"));
        EXPECT_TRUE(db) << db.Error();
        // ASSERT macros need a function returning void, hence the EXPECT followed by a return of
        // null.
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

    // Frames (of real time too, for the network) until `done`, at most `seconds`.
    bool FramesUntil(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the clock, so one already met costs no frame, and one met
        // by the last frame still counts after the deadline.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void FramesFor(double seconds) { FramesUntil([] { return false; }, seconds); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            _app->Frame();
            auto& overlay = shell::ToastOverlay::Install(_app->GetApp());
            const std::string now = overlay.IsShowing() ? overlay.Current() : std::string();
            // A toast is noted when the text changes, so one shown over 60 frames counts once; the
            // same text counts again only after another text or a gap.
            if (now != _shownToast && !now.empty()) _toasts.push_back(now);
            _shownToast = now;
        }
    }

    bool IsLoaded(const std::string& name) { return _app->Scenes().GetSceneByName(name) != nullptr; }
    int LoadedCount(const std::string& name) {
        int n = 0;
        for (const auto& scene : _app->Scenes().LoadedScenes()) n += scene->Name() == name ? 1 : 0;
        return n;
    }
    engine::Node* In(const std::string& screen, const std::string& path) {
        engine::Scene* scene = _app->Scenes().GetSceneByName(screen);
        return scene ? scene->Find(path) : nullptr;
    }
    void Click(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        node->Get<engine::Button>().Click();
    }
    bool Active(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        // A missing node fails the test here; the false returned with it therefore cannot pass as
        // an inactive node.
        EXPECT_NE(node, nullptr) << screen << ": " << path;
        return node && node->ActiveSelf();
    }
    std::string TextAt(engine::Node& row, const std::string& path) {
        engine::Node* node = row.Find(path);
        EXPECT_NE(node, nullptr) << path;
        return node ? node->Get<engine::Text>().Content() : std::string();
    }
    // The active rows of a list's content node.
    std::vector<engine::Node*> Rows(const std::string& screen, const std::string& container) {
        // A missing list gives an empty result without failing the test.
        std::vector<engine::Node*> rows;
        if (engine::Node* list = In(screen, container))
            for (std::size_t i = 0; i < list->ChildCount(); ++i)
                if (list->Child(i)->ActiveSelf()) rows.push_back(list->Child(i));
        return rows;
    }
    bool Toasted(const std::string& text) const {
        // Searches the toasts of the whole test so far, so an earlier one with the same text also
        // matches.
        for (const auto& t : _toasts)
            if (t == text) return true;
        return false;
    }

    struct Pick {
        std::string Title;
        std::string Mime;
    };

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
    // What the stand-in gallery answers, and what it was asked.
    std::optional<std::string> _nextPick;
    std::vector<Pick> _picks;
};

}  // namespace library::testing
