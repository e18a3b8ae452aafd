/*
 * Pointer clicks need an interactable control; calling Click directly skips that check.
 */
#include "engine/Button.h"

namespace engine {

void Button::Click() { OnClick.Invoke(); }

void Button::OnPointerEvent(PointerEvent& event) {
    if (event.Kind != PointerEventKind::Click || !IsInteractable()) return;
    Click();
}

}  // namespace engine
