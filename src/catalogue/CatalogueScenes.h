#pragma once
// Makes the catalogue's tab screens loadable by name: the home screen "Home" and the category
// browser "Search". Called after the shell has registered its placeholders, which these replace.
//
//   shell::AppShell::Start(app, services, options);
//   catalogue::RegisterScenes(app.Scenes());

namespace engine {
class SceneManager;
}

namespace catalogue {

void RegisterScenes(engine::SceneManager& scenes);

}  // namespace catalogue
