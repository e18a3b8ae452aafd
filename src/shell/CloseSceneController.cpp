#include "shell/CloseSceneController.h"

#include <utility>

#include "engine/App.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/EventSystem.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "shell/ClickSound.h"
#include "shell/Screens.h"

namespace shell {

void CloseSceneController::CloseScene(const std::string& name) {
    ClickSound::Play();
    Screens::Close(name);
}

void CloseSceneController::BindTo(engine::Button& button, std::string name) {
    button.OnClick.AddListener(engine::Bind(this, &CloseSceneController::CloseScene, std::move(name)));
}

void CloseSceneController::CloseOnBackKey(std::string name) { _backKeyScene = std::move(name); }

void CloseSceneController::Start() {
    engine::App* app = GetApp();
    if (!app || _backKeyScene.empty() || _backKeyListener) return;
    // Called on the main thread in the frame's input step.
    _backKeyListener = app->Events().OnBack.AddListener(engine::Bind(this, &CloseSceneController::BackKeyPressed));
}

void CloseSceneController::BackKeyPressed() {
    // Only the front screen answers, so one press closes one screen; the closing screen is no
    // longer front once its unload is queued.
    if (!IsFrontScreen()) return;
    GetApp()->Events().OnBack.RemoveListener(_backKeyListener);
    _backKeyListener = 0;
    CloseScene(_backKeyScene);
}

void CloseSceneController::OnDestroy() {
    if (engine::App* app = GetApp(); app && _backKeyListener) app->Events().OnBack.RemoveListener(_backKeyListener);
    _backKeyListener = 0;
}

bool CloseSceneController::IsFrontScreen() const {
    engine::App* app = GetApp();
    if (!app) return false;
    const engine::Scene* front = app->Scenes().LastLoadedScene();
    return front && front == GetNode().GetScene();
}

}  // namespace shell
