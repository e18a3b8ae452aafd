#include "account/AccountScenes.h"

#include <string>

#include "account/LoginScene.h"
#include "engine/SceneManager.h"
#include "shell/ScreenNames.h"

namespace account {

void RegisterScenes(engine::SceneManager& scenes) {
    scenes.Register(std::string(shell::ScreenNames::Login), &LoginScene::Build);
}

}  // namespace account
