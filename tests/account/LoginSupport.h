/*
 * Brings up the service, the settings, the app and the HTTP client in that order, then lets a test
 * drive the screen by taps and frames. The service comes first because its ports and CA file feed
 * the settings and the client. Network answers arrive while frames run, so a test waits with
 * FramesUntil instead of blocking. Tap and Frame note the toast on screen as they finish, which
 * lets Toasted find a message that has since gone. The log sink fills _log in the same way for
 * LogHas.
 */
#pragma once
// A headless app wired as the real one is for the sign-in screen: the shell started over a fresh
// data folder, the account screens registered, a libsoup client on the default main context that
// the frames pump, and the companion service running in the test on loopback ports of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/AccountScenes.h"
#include "account/Login.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/TestApp.h"
#include "platform/bridges/SignInActivity.h"
#include "platform/http/SoupHttp.h"
#include "platform/net/GLibMainContextPump.h"
#include "server/Service.h"
#include "service/AppServices.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/TempDirectory.h"
#include "shell/AppShell.h"
#include "shell/FrameTaskManager.h"
#include "shell/MySceneManager.h"
#include "shell/ToastOverlay.h"

namespace account::testing {

// The tests' temporary folders are the service tests' own.
using TempDir = service::testing::TempDirectory;

class LoginTest : public ::testing::Test {
protected:
    // Extra `--set` pairs for the app's settings (a short sign-in time limit, ...).
    virtual std::vector<std::pair<std::string, std::string>> ExtraSettings() const { return {}; }

    void SetUp() override {
        // The sink captures this and writes to _log, so TearDown has to remove it before the
        // fixture is destroyed.
        engine::Log::SetSink([this](engine::LogLevel, std::string_view text) { _log.emplace_back(text); });
        server::ServiceOptions options;
        options.DataDirectory = _dir.Path() + "/service";
        options.Host = "127.0.0.1";
        // Port 0 lets the system pick a free port; the numbers chosen are read back below through
        // ApiPort() and Port().
        options.ApiPort = 0;
        options.Port = 0;
        // Signing in needs no sample clips, and making them takes seconds of CPU per test.
        options.GenerateSampleMedia = false;
        auto running = server::Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
        _service = std::move(running.Value());

        std::vector<std::pair<std::string, std::string>> sets = {
            {"data_dir", _dir.Path() + "/data"},
            {"service_host", "127.0.0.1"},
            {"api_port", std::to_string(_service->ApiPort())},
            {"pairing_port", std::to_string(_service->Port())},
            {"local_service", "off"},
            {"ca_file", _service->CaCertificateFile()},
        };
        for (auto& set : ExtraSettings()) sets.push_back(set);
        auto settings = service::Settings::Load(service::SettingsSources{{}, sets, {{"HOME", _dir.Path()}}},
                                                shell::AppShell::SettingDefinitions());
        ASSERT_TRUE(settings.Ok()) << settings.Error();
        _settings = std::make_unique<service::Settings>(std::move(settings).Value());
        service::Store::Configure(*_settings);

        _app = std::make_unique<engine::TestApp>();
        _pump = std::make_unique<platform::GLibMainContextPump>();
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        platform::SoupHttpOptions http;
        http.Context = nullptr;
        // The service's certificate comes from its own authority, so the client needs that CA file
        // for the TLS handshake to succeed.
        http.CaFile = _service->CaCertificateFile();
        auto made = platform::SoupHttp::Create(http);
        ASSERT_TRUE(made) << made.Error();
        _http = std::move(made).Value();
        // _services holds plain pointers into _settings and _http; the unique_ptr members keep
        // ownership and must outlive what is installed from it.
        _services.Settings = _settings.get();
        _services.Headless = true;
        _services.Http = _http.get();
        _services.RunTask = [](engine::Task task) {
            shell::FrameTaskManager::Instance().GetNode().RunTask(std::move(task));
        };
        _installed = std::make_unique<service::ScopedAppServices>(_services);
        shell::AppShell::Start(_app->GetApp(), _services, {});
        account::RegisterScenes(_app->Scenes());
    }

    // Takes things down roughly in reverse: the app with its screens goes first, then the
    // installed services, the client they point to, the pump and finally the service. The static
    // state in between is process-wide and would otherwise carry over into the next test.
    void TearDown() override {
        _app.reset();
        platform::SignInActivity::Reset();
        shell::MySceneManager::Reset();
        service::Store::DeleteUser();
        service::Store::RedirectFrom = service::RedirectFrom::Unknown;
        _installed.reset();
        _http.reset();
        // Gives work the client left on the main context a chance to finish. _pump is null when an
        // assertion stopped SetUp early, since googletest still calls TearDown then.
        for (int i = 0; i < 20 && _pump; ++i) _pump->Pump();
        _pump.reset();
        _service.reset();
        engine::Log::SetSink(nullptr);
    }

    void OpenLogin() {
        _app->LoadScene("Login");
        ASSERT_NE(Controller(), nullptr);
    }
    // Looks the screen up afresh at each call and gives null once it is closed, so don't keep the
    // pointer across a close.
    account::Login* Controller() {
        engine::Node* root = _app->Find("Login");
        return root ? root->GetComponent<account::Login>() : nullptr;
    }
    bool IsOpen(const std::string& screen) { return _app->Scenes().GetSceneByName(screen) != nullptr; }
    // False as well when the screen is closed or a parent of the overlay is hidden.
    bool LoadingShown() {
        engine::Node* loading = _app->Find("Login/Loading");
        return loading && loading->ActiveInHierarchy();
    }
    // The assertion returns from this helper alone; the calling test carries on after a missing
    // node.
    void Tap(const std::string& path) {
        ASSERT_NE(_app->Find(path), nullptr) << path;
        _app->Tap(path);
        SeeToasts();
    }

    // One frame, then a note of the toast on screen; real time passes as it does in the app.
    void Frame() {
        _app->Frame();
        SeeToasts();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Tests the condition before each frame, so one that already holds runs no frame at all. Past
    // the wall-clock limit it gives false, and the caller decides whether that is a failure.
    bool FramesUntil(const std::function<bool()>& done, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
        }
        return true;
    }
    void FramesFor(double seconds) { FramesUntil([] { return false; }, seconds); }

    // Every toast shown so far, in order.
    void SeeToasts() {
        const std::string& current = shell::ToastOverlay::Install(_app->GetApp()).Current();
        // A toast stays up for many frames, so a text equal to the last one noted is skipped: A,
        // A, B is kept as A, B.
        if (!current.empty() && (_toasts.empty() || _toasts.back() != current)) _toasts.push_back(current);
    }
    bool Toasted(const std::string& text) {
        SeeToasts();
        for (const auto& t : _toasts)
            if (t == text) return true;
        return false;
    }
    // Matches part of a single line; a text split over two log lines is not found.
    bool LogHas(const std::string& text) const {
        for (const auto& line : _log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Declared first and so destroyed last, after the members that keep files in it.
    TempDir _dir;
    std::unique_ptr<server::RunningService> _service;
    std::unique_ptr<service::Settings> _settings;
    std::unique_ptr<engine::TestApp> _app;
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<platform::Http> _http;
    service::AppServices _services;
    std::unique_ptr<service::ScopedAppServices> _installed;
    std::vector<std::string> _log;
    std::vector<std::string> _toasts;
};

}  // namespace account::testing
