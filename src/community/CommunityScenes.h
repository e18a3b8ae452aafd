#pragma once
// Makes the community screens loadable by name: the messages tab "Message" and the thread screen
// "MessageDetail". Called after the shell has registered its placeholders, which these replace.

namespace engine {
class SceneManager;
}

namespace community {

void RegisterScenes(engine::SceneManager& scenes);

}  // namespace community
