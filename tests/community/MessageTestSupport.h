#pragma once
// The world the message screens are tested in: the real companion service on 127.0.0.1 (one per
// test program, its own folder and ports), a headless app whose frames pump the GLib context that
// a libsoup client runs on, every screen registered (the shell's and the community screens), the
// Store configured on the test's own data directory, and people signed in on the service. Other
// people act on the service through their own requests, with their own tokens.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "community/CommunityScenes.h"
#include "community/MessageNames.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "platform/http/HttpTestSupport.h"
#include "platform/http/SoupHttp.h"
#include "platform/net/GLibMainContextPump.h"
#include "server/Service.h"
#include "service/AppServices.h"
#include "service/Json.h"
#include "service/Message.h"
#include "service/Reply.h"
#include "service/RequestBodies.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/Video.h"
#include "service/web/CacheStore.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenRegistry.h"
#include "support/SignIn.h"

namespace community::testing {

using testing_http::TempDirectory;

class MessageTest : public ::testing::Test {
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
        ASSERT_TRUE(settings.Set("api_port", std::to_string(_service->ApiPort())).Ok());
        ASSERT_TRUE(settings.Set("data_dir", _dir.Path() + "/data").Ok());
        service::Store::Configure(std::move(settings));
        service::CacheStore::ClearMemory();

        _app = std::make_unique<engine::TestApp>();
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        shell::ScreenRegistry::RegisterScreens(_app->Scenes());
        community::RegisterScenes(_app->Scenes());
        shell::ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }

    void TearDown() override {
        _app.reset();
        shell::MySceneManager::Reset();
        service::CacheStore::ClearMemory();
        service::Store::SelectedMessage.reset();
        _installed.reset();
        _services = {};
        _http.reset();
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
    }

    // A person signed in on the service (made on first use); names are unique per test.
    service::User Person(const std::string& name) {
        return test::support::SignInDirectly(_serviceDir->Path() + "/service", name);
    }
    // `user` becomes the app's signed-in user.
    void SignInOnTheApp(const service::User& user) {
        ASSERT_TRUE(service::Store::UpdateUser(std::make_shared<service::User>(user)));
    }

    std::string Api() const { return "https://127.0.0.1:" + std::to_string(_service->ApiPort()) + "/Workout"; }

    // A request of `as` to the service, outside the app: the answer's body, or a test failure.
    std::string Call(const service::User& as, platform::HttpMethod method, const std::string& path,
                     const std::string& body = {}, int* status = nullptr) {
        std::vector<platform::HttpHeader> headers{{"Authorization", "Bearer " + as.AccessToken.value_or("")}};
        if (!body.empty()) headers.push_back({"Content-Type", "application/json"});
        auto request = _http->Send(method, Api() + path, headers, body);
        EXPECT_TRUE(FramesUntil([&] { return request->IsDone(); })) << path;
        if (status) *status = request->Response().Status;
        else EXPECT_TRUE(request->Response().Succeeded()) << path << ": " << request->Response().Error << " " << request->Response().Body;
        return request->Response().Body;
    }
    // `from` writes to `to`: a new Custom thread; its id.
    std::string Write(const service::User& from, const service::User& to, const std::string& text) {
        const service::DirectMessageRequest body{from.Id, to.Id, text};
        return service::FromJson<std::string>(Call(from, platform::HttpMethod::Post, "/api/workout/users/messages",
                                                   service::ToJson(body)))
            .Value();
    }
    void Answer(const service::User& as, const std::string& threadId, const std::string& text) {
        const service::ContentRequest body{as.Id, text};
        Call(as, platform::HttpMethod::Post, "/api/workout/messages/" + threadId + "/reply", service::ToJson(body));
    }
    std::vector<service::Message> Inbox(const service::User& of) {
        auto list = service::FromJson<std::vector<service::Message>>(
            Call(of, platform::HttpMethod::Get, "/api/workout/users/" + *of.Id + "/messages"));
        EXPECT_TRUE(list.Ok());
        return list.Ok() ? list.Value() : std::vector<service::Message>{};
    }
    std::vector<service::Reply> Replies(const service::User& as, const std::string& threadId) {
        auto list = service::FromJson<std::vector<service::Reply>>(
            Call(as, platform::HttpMethod::Get, "/api/workout/messages/" + threadId));
        EXPECT_TRUE(list.Ok());
        return list.Ok() ? list.Value() : std::vector<service::Reply>{};
    }
    // The thread `threadId` as `of`'s inbox lists it now.
    service::Message Thread(const service::User& of, const std::string& threadId) {
        for (service::Message& message : Inbox(of))
            if (message.Id == threadId) return message;
        ADD_FAILURE() << "no thread " << threadId;
        return {};
    }

    bool FramesUntil(const std::function<bool()>& done, double seconds = 20) {
        return testing_http::RunUntil([this] { _app->Frame(); }, done, seconds);
    }
    void FramesFor(double seconds) {
        testing_http::RunUntil([this] { _app->Frame(); }, [] { return false; }, seconds);
    }

    engine::Scene* SceneOf(const std::string& name) { return _app->Scenes().GetSceneByName(name); }
    engine::Node* In(const std::string& screen, const std::string& path) {
        engine::Scene* scene = SceneOf(screen);
        return scene ? scene->Find(path) : nullptr;
    }
    void Click(const std::string& screen, const std::string& path) {
        engine::Node* node = In(screen, path);
        ASSERT_NE(node, nullptr) << screen << ": " << path;
        node->Get<engine::Button>().Click();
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

}  // namespace community::testing
