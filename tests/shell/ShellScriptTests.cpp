// Whole-app runs of the `stepback` frame loop, headless, with the shell's screens and scripts
// that tap through the real input path: the tab bar, and the start page with its first-run tip
// over two launches on one data directory.

#include <gtest/gtest.h>

#include <filesystem>

#include "ShellTestSupport.h"
#include "app/Application.h"
#include "service/AppServices.h"
#include "shell/AppShell.h"

namespace shell::testing {
namespace {

class ShellScriptTest : public ::testing::Test {
protected:
    void TearDown() override {
        MySceneManager::Reset();
        platform::ScreenRotation::Reset();
    }

    // Runs the app headless with `script`; `start` replaces the first screen (as single) when set.
    int Run(const std::string& script, const std::string& start = "") {
        auto settings = service::Settings::Load(
            service::SettingsSources{{}, {{"data_dir", _dir.Path() + "/data"}}, {{"HOME", _dir.Path()}}},
            AppShell::SettingDefinitions());
        EXPECT_TRUE(settings.Ok()) << settings.Error();
        service::Store::Configure(settings.Value());
        MySceneManager::Reset();
        app::AppOptions options;
        options.Headless = true;
        options.Fast = true;
        options.Seconds = 20;
        options.Script = std::string(STEPBACK_SHELL_SCRIPTS) + "/" + script;
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(_dir.Path());
        service::AppServices services;
        services.Settings = &settings.Value();
        services.Headless = true;
        app::Application application(options, services, [&](engine::App& app, const app::PlatformServices&) {
            std::string first = AppShell::Start(app, services, {});
            if (!start.empty()) {
                // The start page is reached by a data reset; here it is the first screen.
                first = start;
            }
            return first;
        });
        const int code = application.Run();
        std::filesystem::current_path(previous);
        return code;
    }

    TempDir _dir;
};

TEST_F(ShellScriptTest, TheAppStartsOnHomeAndSwitchesTabsThroughTheTabBar) {
    EXPECT_EQ(Run("tabs.script"), 0);
    EXPECT_TRUE(std::filesystem::exists(_dir.Path() + "/tabs.png"));
}

TEST_F(ShellScriptTest, TheStartPagesTipClosedForGoodStaysAwayOnTheNextLaunch) {
    EXPECT_EQ(Run("start-page-first-run.script", "Index"), 0);
    EXPECT_TRUE(std::filesystem::exists(_dir.Path() + "/start-page.png"));
    EXPECT_EQ(Run("start-page-next-launch.script", "Index"), 0);
}

}  // namespace
}  // namespace shell::testing
