// Whole-app runs of the `stepback` frame loop, headless, against the companion service on
// 127.0.0.1: a script selects a catalogue video, opens its detail page and taps through it and
// the creator's page by the real input path, signed out and signed in, in several orders (a
// button twice, back midway, the display turned), taking screenshots on the way.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "account/AccountScenes.h"
#include "app/Application.h"
#include "engine/App.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "classdetail/ClassDetailScenes.h"
#include "platform/bridges/ScreenRotation.h"
#include "platform/http/SoupHttp.h"
#include "server/Accounts.h"
#include "server/Catalogue.h"
#include "server/Database.h"
#include "server/Service.h"
#include "service/AppServices.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/TempDirectory.h"
#include "shell/AppShell.h"
#include "shell/FrameTaskManager.h"
#include "shell/MySceneManager.h"

namespace classdetail::testing {
namespace {

using TempFolder = service::testing::TempDirectory;

// Runs `script` in a headless app over a fresh data folder; `signIn` names a person who is signed
// in before the app starts (empty: a guest). Returns the app's exit code.
int RunScript(TempFolder& dir, const std::string& serviceData, const server::RunningService& service,
              const std::string& script, const std::string& signIn) {
    auto settings = service::Settings::Load(
        service::SettingsSources{{},
                                 {{"data_dir", dir.Path() + "/data"},
                                  {"service_host", "127.0.0.1"},
                                  {"api_port", std::to_string(service.ApiPort())},
                                  {"pairing_port", std::to_string(service.Port())},
                                  {"local_service", "off"},
                                  {"ca_file", service.CaCertificateFile()}},
                                 {{"HOME", dir.Path()}}},
        shell::AppShell::SettingDefinitions());
    EXPECT_TRUE(settings.Ok()) << settings.Error();
    if (!settings.Ok()) return -1;
    service::Store::Configure(settings.Value());
    shell::MySceneManager::Reset();
    if (!signIn.empty()) {
        auto db = server::Database::Open(server::Service::DatabasePath(serviceData));
        EXPECT_TRUE(db) << db.Error();
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        server::Accounts accounts(*db.Value(), 300);
        auto code = accounts.IssueCode(signIn, "secret-pass-1", "", now);
        EXPECT_TRUE(code.Ok());
        server::Catalogue catalogue(*db.Value(), "https://127.0.0.1:" + std::to_string(service.ApiPort()));
        auto user = accounts.Redeem(code.Value(), now, catalogue);
        EXPECT_TRUE(user.Ok());
        EXPECT_TRUE(service::Store::UpdateUser(std::make_shared<service::User>(user.Value())));
    }
    app::AppOptions options;
    options.Headless = true;
    options.Fast = true;
    options.Seconds = 60;
    options.Script = std::string(STEPBACK_CLASSDETAIL_SCRIPTS) + "/" + script;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    int code = -1;
    {
        // The app's HTTP client on the default main context, which the frame loop iterates.
        platform::SoupHttpOptions http;
        http.CaFile = service.CaCertificateFile();
        auto client = platform::SoupHttp::Create(http);
        EXPECT_TRUE(client) << client.Error();
        service::AppServices services;
        services.Settings = &settings.Value();
        services.Headless = true;
        services.Http = client ? client.Value().get() : nullptr;
        services.RunTask = [](engine::Task task) { shell::FrameTaskManager::Instance().GetNode().RunTask(std::move(task)); };
        const service::ScopedAppServices installed(services);
        app::Application application(options, services, [&](engine::App& app, const app::PlatformServices&) {
            std::string first = shell::AppShell::Start(app, services, {});
            account::RegisterScenes(app.Scenes());
            classdetail::RegisterScenes(app.Scenes());
            return first;
        });
        code = application.Run();
    }
    std::filesystem::current_path(previous);
    shell::MySceneManager::Reset();
    platform::ScreenRotation::Reset();
    service::Store::SelecetedVideo.reset();
    service::Store::SelectedUser.reset();
    return code;
}

class DetailScript : public ::testing::Test {
protected:
    // One service with its sample clips and pictures for the program; each run signs in a person
    // of its own.
    static void SetUpTestSuite() {
        _serviceFolder = std::make_unique<TempFolder>();
        server::ServiceOptions options;
        options.DataDirectory = _serviceFolder->Path() + "/service";
        options.Host = "127.0.0.1";
        options.ApiPort = 0;
        options.Port = 0;
        auto running = server::Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
        _service = std::move(running).Value();
    }
    static void TearDownTestSuite() {
        _service.reset();
        _serviceFolder.reset();
    }
    int Run(const std::string& script, const std::string& signIn) {
        return RunScript(_dir, _serviceFolder->Path() + "/service", *_service, script, signIn);
    }

    // With STEPBACK_LAYOUT_SHOTS set to a folder the screenshots are kept there, for a person to
    // look at.
    void ExpectShots(std::initializer_list<const char*> shots) {
        const char* keep = std::getenv("STEPBACK_LAYOUT_SHOTS");
        for (const char* shot : shots) {
            const std::string path = _dir.Path() + "/" + shot;
            EXPECT_TRUE(std::filesystem::exists(path)) << shot;
            if (keep && *keep && std::filesystem::exists(path))
                std::filesystem::copy_file(path, std::string(keep) + "/" + shot, std::filesystem::copy_options::overwrite_existing);
        }
    }

    TempFolder _dir;
    static inline std::unique_ptr<TempFolder> _serviceFolder;
    static inline std::unique_ptr<server::RunningService> _service;
};

TEST_F(DetailScript, AGuestTapsThroughTheDetailPageAndTheCreatorsPage) {
    ASSERT_EQ(Run("detail-flow.script", ""), 0);
    ExpectShots({"detail-guest.png", "detail-login.png", "detail-turned.png", "userpage-guest.png", "detail-from-userpage.png"});
    EXPECT_FALSE(std::filesystem::exists(service::Store::UserDataPath()));
}

TEST_F(DetailScript, ASignedInUserLikesFollowsCommentsAndWritesToTheCreator) {
    ASSERT_EQ(Run("detail-signed-in.script", "script-athlete"), 0);
    ExpectShots({"signed-in-detail.png", "signed-in-comments.png", "signed-in-userpage.png", "signed-in-message.png"});
    // What the taps left in the stored user: the like, the video in my list, no subscription.
    service::Store::Configure(service::Store::AppSettings());
    auto user = service::Store::GetUser();
    ASSERT_TRUE(user);
    ASSERT_EQ(user->Liked.size(), 1u);
    EXPECT_EQ(user->Liked[0].Id, "dance-01");
    ASSERT_EQ(user->MyWorkoutList.size(), 1u);
    EXPECT_TRUE(user->MySubscriptions.empty());
}

}  // namespace
}  // namespace classdetail::testing
