#pragma once
// The generic close button of overlay screens: plays the click sound, then closes the screen whose
// name the layout gave the button. Bind a button with BindTo(button, "yhxy").

#include <string>

#include "engine/Behaviour.h"

namespace engine {
class Button;
}

namespace shell {

class CloseSceneController : public engine::Behaviour {
public:
    void CloseScene(const std::string& name);
    // Makes `button` call CloseScene(name) on this controller when clicked.
    void BindTo(engine::Button& button, std::string name);
    std::string TypeName() const override { return "CloseSceneController"; }
};

}  // namespace shell
