// A whole-app run of the `stepback` frame loop, headless, with the shell's, the account and the
// puzzle's screens, and a script that reaches the puzzle by the long press on the profile's
// version and plays it by the real input path (the driver's taps and drags through the input
// adapter): draws, drags, taps in the lowest strip, solves the first level and goes on to the next.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "account/AccountScenes.h"
#include "app/Application.h"
#include "engine/App.h"
#include "platform/bridges/BackgroundServicePlugin.h"
#include "platform/bridges/ScreenRotation.h"
#include "puzzle/PuzzleScenes.h"
#include "service/AppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/TempDirectory.h"
#include "shell/AppShell.h"
#include "shell/MySceneManager.h"

namespace {

TEST(PuzzleScript, TheVersionsLongPressOpensThePuzzleAndTheFirstLevelIsSolvedByDraggingItsMirror) {
    service::testing::TempDirectory dir;
    auto settings = service::Settings::Load(
        service::SettingsSources{{}, {{"data_dir", dir.Path() + "/data"}}, {{"HOME", dir.Path()}}},
        shell::AppShell::SettingDefinitions());
    ASSERT_TRUE(settings.Ok()) << settings.Error();
    service::Store::Configure(settings.Value());
    shell::MySceneManager::Reset();
    app::AppOptions options;
    options.Headless = true;
    options.Fast = true;
    options.Seconds = 40;
    options.Script = std::string(STEPBACK_PUZZLE_SCRIPTS) + "/puzzle-play.script";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const int startsBefore = platform::BackgroundServicePlugin::StartCount();
    int code = -1;
    {
        service::AppServices services;
        services.Settings = &settings.Value();
        services.Headless = true;
        app::Application application(options, services, [&](engine::App& app, const app::PlatformServices&) {
            std::string first = shell::AppShell::Start(app, services, {});
            account::RegisterScenes(app.Scenes());
            puzzle::PuzzleScenes::RegisterScenes(app.Scenes(), STEPBACK_PUZZLE_LEVELS);
            return first;
        });
        code = application.Run();
    }
    std::filesystem::current_path(previous);
    shell::MySceneManager::Reset();
    platform::ScreenRotation::Reset();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(platform::BackgroundServicePlugin::StartCount(), startsBefore + 1);
    for (const char* shot : {"puzzle-level1.png", "puzzle-drawn.png", "puzzle-bloom.png", "puzzle-level2.png"})
        EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/" + shot)) << shot;
    // Kept for a person to look at, when asked for.
    if (const char* keep = std::getenv("STEPBACK_KEEP_SHOTS")) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            if (entry.path().extension() == ".png")
                std::filesystem::copy_file(entry.path(), std::filesystem::path(keep) / entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        }
    }
}

}  // namespace
