#pragma once
// Makes the class detail page "ClassDetails" and the creator page "UserPage" loadable by name.
// Called after the shell has registered its placeholders, which these replace.

namespace engine {
class SceneManager;
}

namespace classdetail {

void RegisterScenes(engine::SceneManager& scenes);

}  // namespace classdetail
