/*
 * Turns pointer drags on a handle into movement scaled to the canvas's reference resolution, and
 * hides the handle when a drag ends. Awake finds the canvas scaler, each BeginDrag refreshes the
 * factor, and the pending flag held from BeginDrag to EndDrag makes TryHide do nothing.
 */
#include "media/Draggable.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Node.h"

namespace media {

Draggable::Draggable(const Draggable& other) : engine::Behaviour(other), scaleFactor(other.scaleFactor) {}

float Draggable::ScaleFactorFor(engine::Vec2 referenceResolution, engine::Vec2 displayPixels) {
    if (displayPixels.x <= 0 || displayPixels.y <= 0) return 1;
    // The smaller ratio wins: a 1080 by 1920 reference on 1080 by 2400 pixels gives min(1, 0.8) =
    // 0.8, so a 10 pixel step counts as 8 units.
    return std::min(referenceResolution.x / displayPixels.x, referenceResolution.y / displayPixels.y);
}

engine::PointerEventMask Draggable::PointerEvents() const {
    using engine::PointerEventKind;
    return engine::MaskOf(PointerEventKind::BeginDrag, PointerEventKind::Drag, PointerEventKind::EndDrag);
}

void Draggable::Awake() {
    canvas = GetNode().GetComponentInParent<engine::Canvas>();
    canvasScaler = GetNode().GetComponentInParent<engine::CanvasScaler>();
    UpdateScaleFactor();
}

void Draggable::UpdateScaleFactor() {
    engine::CanvasScaler* scaler = canvasScaler.Get();
    engine::App* app = GetApp();
    // Without a scaler or app the last factor stays, which is 1 unless it was changed or copied.
    if (!scaler || !app) return;
    scaleFactor = ScaleFactorFor(scaler->ReferenceResolution(), app->DisplaySize());
}

void Draggable::OnPointerEvent(engine::PointerEvent& event) {
    switch (event.Kind) {
        case engine::PointerEventKind::BeginDrag:
            // The reference resolution follows the display's orientation, so the factor is taken
            // again for every drag rather than only when the handle was made.
            UpdateScaleFactor();
            isTherePendingDrag = true;
            break;
        case engine::PointerEventKind::Drag:
            OnDragged.Invoke(event.Delta * scaleFactor);
            break;
        case engine::PointerEventKind::EndDrag:
            OnDraggEnd.Invoke(event.Delta * scaleFactor);
            isTherePendingDrag = false;
            // A TryHide call during the drag did nothing, so the handle hides itself here.
            if (GetNode().ActiveSelf()) GetNode().SetActive(false);
            break;
        default:
            break;
    }
}

void Draggable::TryHide() {
    if (isTherePendingDrag) return;
    GetNode().SetActive(false);
}

}  // namespace media
