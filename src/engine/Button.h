#pragma once
// A clickable control: OnClick listeners run when the user presses and releases over it (or a
// child of it) without dragging away to another handler.

#include "engine/Event.h"
#include "engine/Selectable.h"

namespace engine {

class Button : public Selectable {
public:
    Event<> OnClick;

    // Runs the listeners as a click would (also used by automation).
    void Click();

    PointerEventMask PointerEvents() const override { return MaskOf(PointerEventKind::Click); }
    void OnPointerEvent(PointerEvent& event) override;
    std::string TypeName() const override { return "Button"; }
};

}  // namespace engine
