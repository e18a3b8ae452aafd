#include "shell/CloseSceneController.h"

#include "engine/Button.h"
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

}  // namespace shell
