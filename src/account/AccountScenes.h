#pragma once
// Registers the account screens under their names, replacing the shell's placeholders: call it
// after shell::AppShell::Start.
//
//   account::RegisterScenes(app.Scenes());

namespace engine {
class SceneManager;
}

namespace account {

void RegisterScenes(engine::SceneManager& scenes);

}  // namespace account
