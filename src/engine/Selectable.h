#pragma once
// Base of the controls the user operates (Button, Toggle, Slider, InputField): whether the control
// reacts at all. A control is interactable when its own flag is set and no CanvasGroup above it
// says otherwise.

#include "engine/Behaviour.h"

namespace engine {

class Selectable : public Behaviour {
public:
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool interactable) { _interactable = interactable; }
    // Own flag, CanvasGroups above, and active-and-enabled.
    bool IsInteractable() const;

private:
    bool _interactable = true;
};

}  // namespace engine
