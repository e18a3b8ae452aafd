// A whole-app run of the `stepback` frame loop, headless, with the shell's and the account
// screens, and a script that taps through the profile tab by the real input path in several
// orders (an entry twice, back midway, the tab chosen again, the display turned) before the data
// reset ends on the start page.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProfileTestSupport.h"
#include "app/Application.h"
#include "service/AppServices.h"
#include "shell/AppShell.h"

namespace account::testing {
namespace {

TEST(ProfileScript, AGuestTapsThroughTheProfileTabAndTheResetEndsOnTheStartPage) {
    TempFolder dir;
    auto settings = service::Settings::Load(
        service::SettingsSources{{}, {{"data_dir", dir.Path() + "/data"}}, {{"HOME", dir.Path()}}},
        shell::AppShell::SettingDefinitions());
    ASSERT_TRUE(settings.Ok()) << settings.Error();
    service::Store::Configure(settings.Value());
    shell::MySceneManager::Reset();
    app::AppOptions options;
    options.Headless = true;
    options.Fast = true;
    options.Seconds = 30;
    options.Script = std::string(STEPBACK_ACCOUNT_SCRIPTS) + "/profile-guest.script";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    int code = -1;
    {
        service::AppServices services;
        services.Settings = &settings.Value();
        services.Headless = true;
        app::Application application(options, services, [&](engine::App& app, const app::PlatformServices&) {
            std::string first = shell::AppShell::Start(app, services, {});
            account::RegisterScenes(app.Scenes());
            return first;
        });
        code = application.Run();
    }
    std::filesystem::current_path(previous);
    shell::MySceneManager::Reset();
    platform::ScreenRotation::Reset();
    EXPECT_EQ(code, 0);
    for (const char* shot : {"profile-guest.png", "profile-toast.png", "profile-turned.png", "profile-index.png"})
        EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/" + shot)) << shot;
    EXPECT_FALSE(std::filesystem::exists(service::Store::UserDataPath()));
}

}  // namespace
}  // namespace account::testing
