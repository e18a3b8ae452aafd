#include "shell/CloseSceneController.h"

#include <utility>

#include "engine/App.h"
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
    engine::Weak<CloseSceneController> self(this);
    button.OnClick.AddListener([self, name]() {
        if (CloseSceneController* controller = self.Get()) controller->CloseScene(name);
    });
}

void CloseSceneController::CloseOnBackKey(std::string name) { _backKeyScene = std::move(name); }

void CloseSceneController::Start() {
    engine::App* app = GetApp();
    if (!app || _backKeyScene.empty() || _backKeyListener) return;
    engine::Weak<CloseSceneController> self(this);
    // Called on the main thread in the frame's input step. Only the front screen answers, so one
    // press closes one screen; the closing screen is no longer front once its unload is queued.
    _backKeyListener = app->Events().OnBack.AddListener([self, name = _backKeyScene] {
        CloseSceneController* controller = self.Get();
        if (!controller || !controller->IsFrontScreen()) return;
        controller->GetApp()->Events().OnBack.RemoveListener(controller->_backKeyListener);
        controller->_backKeyListener = 0;
        controller->CloseScene(name);
    });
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
