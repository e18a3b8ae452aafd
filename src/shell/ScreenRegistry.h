#pragma once
// Every screen of the app under its name, and the app-wide objects the shell puts in place at
// start. The shell registers its own screens ("Layout", the alerts, the legal pages, "Index") and
// a placeholder for every other screen; the folders that own those screens register theirs after
// this call, which replaces the placeholders.
//
//   shell::ScreenRegistry::RegisterScreens(app.Scenes());   // then practice::..., screens::...
//   shell::ScreenRegistry::InstallAppObjects(app, dataDir + "/click.wav");
//   app.Scenes().LoadScene(shell::ScreenRegistry::StartScreen);

#include <string>
#include <vector>

#include "shell/ScreenNames.h"

namespace engine {
class App;
class SceneManager;
}

namespace shell {

class ScreenRegistry {
public:
    // The screen the app opens first (a build setting).
    static constexpr const char* StartScreen = ScreenNames::Layout.data();

    // Registers every screen; returns StartScreen.
    static std::string RegisterScreens(engine::SceneManager& scenes);
    // The names of every screen of the app.
    static const std::vector<std::string>& ScreenNames();
    // The click sound object, the toast overlay and the app-wide task runner.
    static void InstallAppObjects(engine::App& app, const std::string& clickWavPath);
};

}  // namespace shell
