#pragma once
// The two alert screens: the first-run tip "Alert" (start practising now, or close it for good)
// and the greeting "NewUserAlert" after a new account's first sign-in (start the practice that was
// asked for before signing in, or just close).

#include "engine/Behaviour.h"

namespace shell {

class AlertController : public engine::Behaviour {
public:
    // "Alert": opens "DelayCamera", then closes "Alert". The tip stays pending.
    void StartTip();
    // "Alert": the tip is not shown again (saved in the app data), then closes "Alert".
    void CloseStartTip();
    // "NewUserAlert": closes it; when practice was asked for from a detail page, allows free
    // rotation and opens the practice screen for the selected video, or the music one.
    void NewUserAlertStartClicked();
    void CloseNewUserStart();
    std::string TypeName() const override { return "AlertController"; }
};

}  // namespace shell
