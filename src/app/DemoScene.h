#pragma once
// A small scene that shows what the engine and the renderer do, until the app's real screens are
// registered: Chinese text, icons, a button, a slider, a toggle, an input field and a scroll list,
// all with node names that scripts can address ("Demo/Canvas/StartButton", "Demo/**/Row3").

#include <string_view>

#include "shell/ScreenNames.h"

namespace engine {
class Scene;
}

namespace app {

constexpr std::string_view DemoSceneName = shell::ScreenNames::Demo;

void BuildDemoScene(engine::Scene& scene);

}  // namespace app
