#include "account/AccountScenes.h"

#include <string>

#include "account/FeedbackScreen.h"
#include "account/LoginScene.h"
#include "account/ProfileController.h"
#include "account/ProfileScreen.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenNames.h"

namespace account {

void RegisterScenes(engine::SceneManager& scenes) {
    scenes.Register(std::string(shell::ScreenNames::Login), &LoginScene::Build);
    scenes.Register(std::string(shell::ScreenNames::Profile), ProfileScreen::Build);
    scenes.Register(std::string(shell::ScreenNames::Feedback), FeedbackScreen::Build);
    // The tab bar brings a loaded profile to the front again: it shows the user as of now.
    shell::MySceneManager::SetRefresh(std::string(shell::ScreenNames::Profile), [](engine::Node& canvas) {
        if (auto* profile = canvas.GetComponent<ProfileController>()) profile->BindUserInfo();
    });
}

}  // namespace account
