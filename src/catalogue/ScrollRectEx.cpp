/*
 * Routes a drag between two scroll views, deciding afresh at each step which of them takes it.
 * OnPointerEvent passes begin, step and end to their handlers; Drag enables one view and disables
 * the other, and EndDrag switches both on again. Without an outer scroll view the handlers return
 * at once and leave the event as it was.
 */
#include "catalogue/ScrollRectEx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"

namespace catalogue {

void ScrollRectEx::Awake() {
    if (!thisScrollRect) thisScrollRect = GetNode().GetComponent<engine::ScrollView>();
}

float ScrollRectEx::AngleFromUp(engine::Vec2 delta) {
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    // A step without movement would divide by zero; its angle of 0 counts as upright.
    if (length <= 0) return 0;
    // Display pixels run downwards, so up is (0, -1).
    const float cosine = std::clamp(-delta.y / length, -1.0f, 1.0f);
    return std::acos(cosine) * 180.0f / std::numbers::pi_v<float>;
}

engine::PointerEventMask ScrollRectEx::PointerEvents() const {
    return engine::MaskOf(engine::PointerEventKind::BeginDrag, engine::PointerEventKind::Drag,
                          engine::PointerEventKind::EndDrag);
}

void ScrollRectEx::OnPointerEvent(engine::PointerEvent& event) {
    switch (event.Kind) {
        case engine::PointerEventKind::BeginDrag: BeginDrag(event); break;
        case engine::PointerEventKind::Drag: Drag(event); break;
        case engine::PointerEventKind::EndDrag: EndDrag(event); break;
        default: break;
    }
}

void ScrollRectEx::BeginDrag(engine::PointerEvent& event) {
    engine::ScrollView* outer = anotherScrollRect.Get();
    if (!outer) return;
    outer->BeginDrag(event);
}

void ScrollRectEx::Drag(engine::PointerEvent& event) {
    engine::ScrollView* outer = anotherScrollRect.Get();
    engine::ScrollView* strip = thisScrollRect.Get();
    if (!outer) return;
    const float angle = AngleFromUp(event.Delta);
    // The angle has no sign, so left and right are treated alike. A step of (10, -2) gives a
    // cosine of about 0.2 and 79 degrees, which is sideways; (2, -10) gives about 11 degrees and
    // goes to the outer list.
    if (angle > 45 && angle < 135) {
        // Sideways.
        if (strip) strip->SetEnabled(!isHorizontal);
        outer->SetEnabled(isHorizontal);
        event.Delta.y = 0;
        if (strip) strip->Drag(event);
    } else {
        outer->SetEnabled(!isHorizontal);
        if (strip) strip->SetEnabled(isHorizontal);
        event.Delta.x = 0;
        outer->Drag(event);
    }
    // The strip's own scroll view comes after this component on the element: the step has been
    // handled here, once, for whichever list it fits.
    event.Used = true;
}

void ScrollRectEx::EndDrag(engine::PointerEvent& event) {
    engine::ScrollView* outer = anotherScrollRect.Get();
    if (!outer) return;
    outer->EndDrag(event);
    // The last step left one of the two views disabled, and the next drag needs both.
    outer->SetEnabled(true);
    if (engine::ScrollView* strip = thisScrollRect.Get()) strip->SetEnabled(true);
}

void ScrollRectEx::RemapReferences(const engine::CloneMap& map) {
    // Awake keeps a strip that is already set, so a copied element relies on this to point at its
    // own scroll view.
    map.Remap(anotherScrollRect);
    map.Remap(thisScrollRect);
}

}  // namespace catalogue
