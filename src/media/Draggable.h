#pragma once
// The divider handle between the camera and video areas: reports each drag step's movement in
// the canvas's reference units (OnDragged), and the last step again when the drag ends
// (OnDraggEnd), then hides itself. TryHide hides the handle unless a drag is under way, so the
// screen's hiding of its control bars never pulls the handle from under a finger.

#include <string>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {
class Canvas;
class CanvasScaler;
}  // namespace engine

namespace media {

class Draggable : public engine::Behaviour {
public:
    // The nearest canvas and its scaler up the element's parents (null when there is none).
    engine::Weak<engine::Canvas> canvas;
    engine::Weak<engine::CanvasScaler> canvasScaler;
    // Reference units per display pixel.
    float scaleFactor = 1;
    bool isTherePendingDrag = false;

    engine::Event<engine::Vec2> OnDragged;
    engine::Event<engine::Vec2> OnDraggEnd;

    Draggable() = default;
    // Copies the settings only: a copied handle starts without subscribers.
    Draggable(const Draggable& other);

    // Hides the handle unless it is being dragged.
    void TryHide();

    // The reference-units-per-pixel factor for a scaler's reference resolution on a display.
    static float ScaleFactorFor(engine::Vec2 referenceResolution, engine::Vec2 displayPixels);

    engine::PointerEventMask PointerEvents() const override;
    void OnPointerEvent(engine::PointerEvent& event) override;
    void Awake() override;
    std::string TypeName() const override { return "Draggable"; }

private:
    void UpdateScaleFactor();
};

}  // namespace media
