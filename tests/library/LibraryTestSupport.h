#pragma once
// The world the video picker and the link-import page are tested in: the real companion service on
// 127.0.0.1 with its sample media (one per test program, its own folder and ports), a headless app
// whose frames pump the GLib context a libsoup client runs on, the real cover maker, a clipboard
// of the test's own, a gallery pick that answers what the test says, people signed in straight
// through the service's database, and every toast the user was shown.

#include <gtest/gtest.h>

#include <glib.h>
#include <gst/gst.h>

#include <chrono>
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
#include "library/LibraryScenes.h"
#include "platform/bridges/ScreenRotation.h"
#include "platform/desktop/SdlClipboard.h"
#include "platform/gst/cover/GstVideoCoverMaker.h"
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
#include "shell/MySceneManager.h"
#include "shell/ScreenRegistry.h"
#include "shell/ToastOverlay.h"
#include "support/GstPipeline.h"

namespace library::testing {

using TempFolder = service::testing::TempDirectory;

// GoogleTest makes a new object of this class per test, so only the static members carry over. A
// suite that needs sample clips declares its own SetUpTestSuite calling StartService(true), which
// hides the one here.
class LibraryTest : public ::testing::Test {
protected:
    // Whether the service makes its sample clips and pictures (seconds more; for the link import
    // of a sample clip only).
    static void StartService(bool media) {
        gst_init(nullptr, nullptr);
        // The folder comes first because ServiceData() below reads its path.
        _serviceFolder = std::make_unique<TempFolder>();
        server::ServiceOptions options;
        options.DataDirectory = ServiceData();
        options.Host = "127.0.0.1";
        // Port 0 lets the system pick a free port, so test programs can run side by side; the real
        // number is read back through ApiPort().
        options.ApiPort = 0;
        options.Port = 0;
        options.GenerateSampleMedia = media;
        auto running = server::Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
        _service = std::move(running).Value();
    }
    static void SetUpTestSuite() { StartService(false); }
    static void TearDownTestSuite() {
        // The service goes before its folder, which holds the database it works on.
        _service.reset();
        _serviceFolder.reset();
    }

    void SetUp() override {
        // If the service did not start, _service is null and SetUp ends here, before the lines
        // below dereference it.
        ASSERT_TRUE(_service);
        _context = g_main_context_new();
        // As the thread's default context it receives the asynchronous GLib work begun on this
        // thread, which is dispatched when _pump runs.
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        auto settings = service::Settings::Defaults();
        ASSERT_TRUE(settings.Set("service_host", "127.0.0.1").Ok());
        ASSERT_TRUE(settings.Set("api_port", std::to_string(_service->ApiPort())).Ok());
        ASSERT_TRUE(settings.Set("data_dir", _dir.Path() + "/data").Ok());
        ASSERT_TRUE(settings.Set("ca_file", _service->CaCertificateFile()).Ok());
        // An empty _parserUrl leaves the default parser address in the settings.
        if (!_parserUrl.empty()) {
            ASSERT_TRUE(settings.Set("link_parser_url", _parserUrl).Ok());
        }
        // The settings are moved away here, so each Set has to come before this line.
        service::Store::Configure(std::move(settings));
        platform::SoupHttpOptions options;
        options.Context = _context;
        options.CaFile = _service->CaCertificateFile();
        auto http = platform::SoupHttp::Create(options);
        ASSERT_TRUE(http) << http.Error();
        _http = std::move(http).Value();
        _services.Http = _http.get();
        _services.Clipboard = &_clipboard;
        _services.CoverMaker = &_coverMaker;
        // The answer is given within the call itself, before the picker returns. An empty
        // _nextPick is a cancelled pick, and _picks counts both kinds.
        _services.PickFromGallery = [this](const std::string& title, const std::string& mime, service::AppServices::PickDone done) {
            ++_picks;
            EXPECT_EQ(title, "Select a video");
            EXPECT_EQ(mime, "video/*");
            done(_nextPick);
        };
        // Installed before the app is made and removed after it is gone, so the services are in
        // place for the whole life of the scenes.
        _installed.emplace(_services);
        _app = std::make_unique<engine::TestApp>(375, 812);
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        shell::ScreenRegistry::RegisterScreens(_app->Scenes());
        account::RegisterScenes(_app->Scenes());
        library::RegisterScenes(_app->Scenes());
        shell::ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }

    void TearDown() override {
        // The app goes first because its pump callback uses _pump and its scenes use the services.
        // The pointers in _services are cleared before the HTTP client they point to is destroyed.
        _app.reset();
        _installed.reset();
        _services = {};
        _http.reset();
        shell::MySceneManager::Reset();
        platform::ScreenRotation::Reset();
        // These are statics of the store and would otherwise carry one test's selection and page
        // into the next.
        service::Store::SelecetedVideo.reset();
        service::Store::RedirectFrom = service::RedirectFrom::Unknown;
        service::Store::IsNeedRefershSelectVideoPage = false;
        service::Store::SelectedPage = service::Pages::Mine;
        // Gives work still queued on the context after the client is gone a chance to run while
        // the pump exists. The context is then popped on the thread that pushed it, before its
        // reference is given up.
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
    }

    static std::string ServiceData() { return _serviceFolder->Path() + "/service"; }
    static std::string Origin() { return "https://127.0.0.1:" + std::to_string(_service->ApiPort()); }

    // `name` signed in at the service and kept as the app's signed-in user.
    std::shared_ptr<service::User> SignIn(const std::string& name) {
        auto db = server::Database::Open(server::Service::DatabasePath(ServiceData()));
        EXPECT_TRUE(db) << db.Error();
        if (!db) return nullptr;
        // One instant serves for both issuing and redeeming the code, so no time passes between
        // the two steps.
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
        // The caller gets the same object that goes to the store; tests change its list and pass
        // it to UpdateUser again.
        auto kept = std::make_shared<service::User>(user.Value());
        EXPECT_TRUE(service::Store::UpdateUser(kept));
        return kept;
    }

    // A clip made with videotestsrc in the test's folder.
    std::string MakeClip(const std::string& name, int width, int height, int frames = 60) {
        // The clip lasts frames / 30 seconds: the default 60 pictures make 2 s. The path is
        // returned even if the pipeline fails, with the failure recorded.
        const std::string path = _dir / name;
        std::string error;
        EXPECT_TRUE(test::support::RunGstPipeline(
            "videotestsrc num-buffers=" + std::to_string(frames) + " ! video/x-raw,width=" + std::to_string(width) + ",height=" +
                std::to_string(height) + ",framerate=30/1 ! videoconvert ! x264enc speed-preset=ultrafast ! mp4mux ! filesink location=" + path,
            &error))
            << error;
        return path;
    }

    // Checks the condition before each frame, so one that already holds runs no frame at all. The
    // limit is real time, not app time, and running out returns false without failing the test, so
    // callers assert the result.
    bool FramesUntil(const std::function<bool()>& done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frames(1);
            // Leaves real time to the threads of the service and the cover maker between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            _app->Frame();
            auto& overlay = shell::ToastOverlay::Install(_app->GetApp());
            const std::string now = overlay.IsShowing() ? overlay.Current() : std::string();
            // A toast is recorded when the text differs from the previous frame's. The sequence
            // "A", "A", none, "A" gives two entries.
            if (now != _shownToast && !now.empty()) _toasts.push_back(now);
            _shownToast = now;
        }
    }
    // The condition never holds, so frames run until the real-time limit is over.
    void FramesFor(double seconds) { FramesUntil([] { return false; }, seconds); }
    // The toasts of `text` seen so far, and those still waiting their turn.
    int ToastsOf(const std::string& text) {
        int count = 0;
        for (const auto& toast : _toasts) count += toast == text ? 1 : 0;
        return count + static_cast<int>(shell::ToastOverlay::Install(_app->GetApp()).Waiting());
    }

    // Several scenes can be loaded at once, so the name picks the scene. Null means that no such
    // scene is loaded or that it has no node at the path.
    engine::Node* In(const std::string& screen, const std::string& path) {
        for (const auto& scene : _app->Scenes().LoadedScenes())
            if (scene->Name() == screen) return scene->Find(path);
        return nullptr;
    }
    bool IsLoaded(const std::string& name) { return _app->Scenes().GetSceneByName(name) != nullptr; }
    void Click(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        // Calls the button directly instead of pressing at a position, so layout plays no part. A
        // missing node ends only this helper; the test itself goes on.
        node->Get<engine::Button>().Click();
    }

    inline static std::unique_ptr<TempFolder> _serviceFolder;
    inline static std::unique_ptr<server::RunningService> _service;
    // Set before SetUp (by a test suite's own SetUp) to send the link parser's requests elsewhere.
    std::string _parserUrl;

    TempFolder _dir;
    GMainContext* _context = nullptr;
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<platform::Http> _http;
    platform::MemoryClipboard _clipboard;
    platform::GstVideoCoverMaker _coverMaker;
    // Stays set after a pick, so the next pick answers the same file until the test changes it.
    std::optional<std::string> _nextPick;
    int _picks = 0;
    // Holds plain pointers to members declared above; being declared later, it is destroyed before
    // them.
    service::AppServices _services;
    std::optional<service::ScopedAppServices> _installed;
    std::unique_ptr<engine::TestApp> _app;
    std::vector<std::string> _toasts;
    std::string _shownToast;
};

}  // namespace library::testing
