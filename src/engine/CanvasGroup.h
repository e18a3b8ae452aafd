#pragma once
// Fades and disables a whole subtree: Alpha multiplies the drawing of every element below; with
// Interactable false the controls below ignore the user; with BlocksRaycasts false pointers go
// through the subtree to whatever lies beneath.

#include "engine/Component.h"

namespace engine {

class CanvasGroup : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::CanvasGroup;
    using KindFamily = CanvasGroup;
    CanvasGroup() { AddKind(KindBit); }
    float Alpha() const { return _alpha; }
    void SetAlpha(float alpha) { _alpha = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha); }
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool interactable) { _interactable = interactable; }
    bool BlocksRaycasts() const { return _blocksRaycasts; }
    void SetBlocksRaycasts(bool blocks) { _blocksRaycasts = blocks; }
    std::string TypeName() const override { return "CanvasGroup"; }

private:
    float _alpha = 1;
    bool _interactable = true;
    bool _blocksRaycasts = true;
};

}  // namespace engine
