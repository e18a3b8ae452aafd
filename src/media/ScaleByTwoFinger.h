#pragma once
// Two-finger zoom of a video display: every frame with exactly two fingers down, the display
// window becomes a square of width (current width - (d / d0 - 1) * scaleSpeed) centred on the
// picture, where d0 is the fingers' distance when the gesture began and d their distance now. The
// zoom is a rate: fingers held wider than at the start keep zooming in. With isLimitScale a step
// that would reach min or max is skipped. Nothing happens in scale-to-fit mode.
//
// On desktop the mouse wheel with the pinch modifier (Ctrl) held over this element zooms the same
// way, wheelStep window widths per wheel step. The engine's input carries no key modifiers, so the
// desktop input layer tells this class whether the modifier is held (SetWheelModifierQuery).

#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "platform/VideoDisplay.h"

namespace media {

class ScaleByTwoFinger : public engine::Behaviour {
public:
    engine::Weak<platform::VideoDisplay> target;
    bool isInit = false;
    engine::Vec2 touch1;
    engine::Vec2 touch2;
    float scale = 0;
    float scaleSpeed = 1;
    // The practice screen's zoom window: between a quarter of the picture and all of it.
    bool isLimitScale = true;
    float min = 0.25f;
    float max = 1;
    // Window widths per wheel step (positive steps zoom in).
    float wheelStep = 0.05f;

    // Whether the pinch modifier is held; unset means never (no wheel zoom).
    static void SetWheelModifierQuery(std::function<bool()> query);

    // The window after one zoom step of `amount` (positive shrinks the window, which enlarges the
    // picture); `window` unchanged when the limits forbid the step.
    static engine::Rect ZoomStep(engine::Rect window, float amount, bool limit, float min, float max);

    engine::PointerEventMask PointerEvents() const override;
    void OnPointerEvent(engine::PointerEvent& event) override;
    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override;
    std::string TypeName() const override { return "ScaleByTwoFinger"; }

private:
    bool Blocked() const;
    void Apply(float amount);
};

}  // namespace media
