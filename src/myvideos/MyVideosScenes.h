#pragma once
// Makes the screen "MyVideos" loadable by name. Called after the shell has registered its
// placeholders, which this replaces.

namespace engine {
class SceneManager;
}

namespace myvideos {

void RegisterScenes(engine::SceneManager& scenes);

}  // namespace myvideos
