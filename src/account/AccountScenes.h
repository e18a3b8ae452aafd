#pragma once
// The account screens ("Login", "Profile", "Feedback") under their names, registered after the
// shell so that they replace its placeholders, and the profile's refresh when its tab is chosen
// again.
//
//   shell::AppShell::Start(app, services, options);
//   account::RegisterScenes(app.Scenes());

namespace engine {
class SceneManager;
}

namespace account {

void RegisterScenes(engine::SceneManager& scenes);

}  // namespace account
