#pragma once
// The world the request helper and the cache run in, for tests: a headless app whose frame pumps
// a GLib context (the thread's default one while the fixture lives), a libsoup client on it, the
// Store configured on a temporary data directory, a screen scene whose "Canvas" owns the tasks,
// a captured log, and a tiny HTTPS server on 127.0.0.1 that the Store takes for the app's own
// service. The certificates come from the service's own authority code.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "platform/http/HttpTestSupport.h"
#include "platform/http/SoupHttp.h"
#include "platform/http/TinyServer.h"
#include "platform/net/GLibMainContextPump.h"
#include "server/Certificates.h"
#include "service/AppServices.h"
#include "service/Json.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/CacheStore.h"
#include "service/web/WebRequestHelper.h"

namespace testing_web {

using testing_http::TempDirectory;
using testing_http::TinyAnswer;
using testing_http::TinyServer;

struct LogLine {
    engine::LogLevel Level;
    std::string Text;
};

class WebFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view text) {
            _log.push_back({level, std::string(text)});
        });
        _context = g_main_context_new();
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        _app = std::make_unique<engine::TestApp>();
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });

        auto certificates = server::Certificates::Ensure(_dir.Path() + "/certs", {"localhost", "127.0.0.1"},
                                                         std::time(nullptr));
        ASSERT_TRUE(certificates.Ok()) << certificates.Error();
        _certificates = certificates.Value();
        _server = std::make_unique<TinyServer>(_context, _certificates.Certificate, _certificates.Key);
        ConfigureStore(_server->Port(), _dir.Path() + "/data");

        platform::SoupHttpOptions options;
        options.Context = _context;
        options.CaFile = _certificates.CaCertificate;
        options.IdleSeconds = IdleSeconds();
        auto http = platform::SoupHttp::Create(options);
        ASSERT_TRUE(http) << http.Error();
        _http = std::move(http).Value();
        _services.Http = _http.get();
        _services.Toast = [this](const std::string& text) { _toasts.push_back(text); };
        _installed.emplace(_services);
        service::CacheStore::ClearMemory();
        OpenScreen();
    }

    void TearDown() override {
        _services.Toast = nullptr;
        service::CacheStore::ClearMemory();
        _app.reset();
        _installed.reset();
        _services.Http = nullptr;
        _http.reset();
        _server.reset();
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
        engine::Log::SetSink(nullptr);
    }

    virtual double IdleSeconds() const { return 60; }

    static void ConfigureStore(int apiPort, const std::string& dataDir) {
        auto settings = service::Settings::Defaults();
        ASSERT_TRUE(settings.Set("service_host", "127.0.0.1").Ok());
        ASSERT_TRUE(settings.Set("api_port", std::to_string(apiPort)).Ok());
        ASSERT_TRUE(settings.Set("data_dir", dataDir).Ok());
        service::Store::Configure(std::move(settings));
    }

    // A screen scene "Screen" with a root "Canvas" that owns the tasks of the test.
    void OpenScreen() {
        _app->Scenes().Register("Screen", [](engine::Scene& scene) { scene.CreateRoot("Canvas"); });
        _app->LoadScene("Screen");
    }
    engine::Node& Screen() {
        engine::Node* node = _app->Find("Canvas");
        EXPECT_NE(node, nullptr);
        return *node;
    }
    // Closes the screen before another frame runs, as if its unload came at the end of the frame
    // in which its requests started (so no answer can reach them first).
    void CloseScreen() {
        Screen().DestroyImmediate();
        _app->UnloadScene("Screen");
    }

    void Run(engine::Task task) { Screen().RunTask(std::move(task)); }
    void Frame() { _app->Frame(); }
    bool FramesUntil(const std::function<bool()>& done, double seconds = 10) {
        return testing_http::RunUntil([this] { _app->Frame(); }, done, seconds);
    }
    // Frames for `seconds` of real time, so that answers that would come have come.
    void FramesFor(double seconds) {
        testing_http::RunUntil([this] { _app->Frame(); }, [] { return false; }, seconds);
    }

    bool LogContains(const std::string& text) const {
        for (const auto& line : _log)
            if (line.Text.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> lines;
        for (const auto& line : _log)
            if (line.Level == engine::LogLevel::Error) lines.push_back(line.Text);
        return lines;
    }

    // Signs a user in locally (as the sign-in screen would after the service's answer).
    std::shared_ptr<service::User> SignIn(const std::string& id, const std::string& token) {
        auto user = std::make_shared<service::User>();
        user->Id = id;
        user->Name = "Tester";
        user->AccessToken = token;
        EXPECT_TRUE(service::Store::UpdateUser(user));
        return user;
    }

    TempDirectory _dir;
    GMainContext* _context = nullptr;
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<engine::TestApp> _app;
    server::CertificateFiles _certificates;
    std::unique_ptr<TinyServer> _server;
    std::unique_ptr<platform::SoupHttp> _http;
    // The app's services as the request helper and the cache read them: this fixture's client and
    // a toast sink that keeps the texts; installed from SetUp to TearDown.
    service::AppServices _services;
    std::optional<service::ScopedAppServices> _installed;
    std::vector<LogLine> _log;
    std::vector<std::string> _toasts;
};

}  // namespace testing_web
