#pragma once
// The generic close button of overlay screens: plays the click sound, then closes the screen whose
// name the layout gave the button. Bind a button with BindTo(button, "yhxy"); CloseOnBackKey makes
// the system back key (Escape on the desktop) close the screen too while it is the front one.

#include <string>

#include "engine/Behaviour.h"
#include "engine/Event.h"

namespace engine {
class Button;
}

namespace shell {

class CloseSceneController : public engine::Behaviour {
public:
    void CloseScene(const std::string& name);
    // Makes `button` call CloseScene(name) on this controller when clicked.
    void BindTo(engine::Button& button, std::string name);
    // The back key closes `name` while this controller's screen is the last loaded one (from the
    // screen's first frame on).
    void CloseOnBackKey(std::string name);

    void Start() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "CloseSceneController"; }

private:
    bool IsFrontScreen() const;
    void BackKeyPressed();

    std::string _backKeyScene;
    engine::ListenerId _backKeyListener = 0;
};

}  // namespace shell
