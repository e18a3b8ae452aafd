#include "community/CommunityScenes.h"

#include <string>

#include "community/MessageDetailScreen.h"
#include "community/MessageScreen.h"
#include "engine/SceneManager.h"
#include "shell/ScreenNames.h"

namespace community {

void RegisterScenes(engine::SceneManager& scenes) {
    scenes.Register(std::string(shell::ScreenNames::Message), &MessageScreen::Build);
    scenes.Register(std::string(shell::ScreenNames::MessageDetail), &MessageDetailScreen::Build);
}

}  // namespace community
