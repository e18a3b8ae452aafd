#pragma once
// Makes the music picker "SelectAudio" loadable by name. Called after the shell has registered its
// placeholders, which this replaces.

namespace engine {
class SceneManager;
}

namespace music {

void RegisterScenes(engine::SceneManager& scenes);

}  // namespace music
