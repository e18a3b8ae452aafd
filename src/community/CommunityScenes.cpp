#include "community/CommunityScenes.h"

#include <string>

#include "community/MessageController.h"
#include "community/MessageDetailScreen.h"
#include "community/MessageScreen.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenNames.h"

namespace community {

void RegisterScenes(engine::SceneManager& scenes) {
    scenes.Register(std::string(shell::ScreenNames::Message), &MessageScreen::Build);
    scenes.Register(std::string(shell::ScreenNames::MessageDetail), &MessageDetailScreen::Build);
    // The tab bar brings a loaded inbox to the front again: a guest who signed in meanwhile sees
    // their messages rather than the sign-in hint.
    shell::MySceneManager::SetRefresh(std::string(shell::ScreenNames::Message), [](engine::Node& canvas) {
        if (auto* inbox = canvas.GetComponent<MessageController>()) inbox->RefreshForUser();
    });
}

}  // namespace community
