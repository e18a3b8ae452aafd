/*
 * Registers the demo scene and returns its name as the first scene to open.
 */
#include "app/ScreenRegistry.h"

#include "app/DemoScene.h"
#include "engine/App.h"
#include "engine/SceneManager.h"

namespace app {

std::string RegisterScreens(engine::App& app, const PlatformServices&) {
    app.Scenes().Register(std::string(DemoSceneName), BuildDemoScene);
    return std::string(DemoSceneName);
}

}  // namespace app
