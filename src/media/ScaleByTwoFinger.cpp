/*
 * Turns finger distance and wheel steps into new display windows. Update and OnPointerEvent each
 * work out a signed amount and pass it to Apply, which asks ZoomStep for the window and redraws
 * only on a change. Both must check Blocked first, since Apply dereferences target without a test.
 */
#include "media/ScaleByTwoFinger.h"

#include "engine/App.h"
#include "engine/CloneMap.h"
#include "engine/EventSystem.h"
#include "engine/Node.h"

namespace media {

namespace {
std::function<bool()>& WheelModifierQuery() {
    // One query serves every instance, and it is built on first use, so it can be set before any
    // element exists.
    static std::function<bool()> query;
    return query;
}
}  // namespace

void ScaleByTwoFinger::SetWheelModifierQuery(std::function<bool()> query) { WheelModifierQuery() = std::move(query); }

engine::Rect ScaleByTwoFinger::ZoomStep(engine::Rect window, float amount, bool limit, float min, float max) {
    // With width 0.5 and amount 0.1, w is 0.4 and c is 0.3, giving {0.3, 0.3, 0.4, 0.4}. The
    // position comes from the new width alone, so a step drops any earlier pan.
    const float w = window.width - amount;
    if (limit && (w <= min || w >= max)) return window;
    const float c = (1 - w) / 2;
    return {c, c, w, w};
}

bool ScaleByTwoFinger::Blocked() const {
    const platform::VideoDisplay* display = target.Get();
    return !display || display->ScaleMode() == platform::VideoScaleMode::ScaleToFit;
}

void ScaleByTwoFinger::Apply(float amount) {
    platform::VideoDisplay& display = *target.Get();
    const engine::Rect before = display.TextureRect();
    const engine::Rect after = ZoomStep(before, amount, isLimitScale, min, max);
    if (after == before) return;
    display.SetTextureRect(after);
    display.Redraw();
}

void ScaleByTwoFinger::Update() {
    if (Blocked()) return;
    const engine::EventSystem& events = GetApp()->Events();
    if (events.TouchCount() != 2) {
        // Any other finger count ends the gesture, so the next pair measures from its own start.
        isInit = false;
        return;
    }
    const auto& touches = events.Touches();
    // Display pixels are this app's world coordinates: no camera transform is needed.
    if (!isInit) {
        touch1 = touches[0].Position;
        touch2 = touches[1].Position;
        isInit = true;
    }
    const float d0 = engine::Vec2::Distance(touch1, touch2);
    if (d0 < 1e-3f) return;  // both fingers started on one point: no scale to compare with
    const float d = engine::Vec2::Distance(touches[0].Position, touches[1].Position);
    // Starting 200 apart and now 220 gives 0.1 times scaleSpeed, applied again each frame.
    scale = (d / d0 - 1) * scaleSpeed;
    // Fingers at their start distance leave the window (and any pan) as it is.
    if (scale == 0) return;
    Apply(scale);
}

void ScaleByTwoFinger::RemapReferences(const engine::CloneMap& map) { map.Remap(target); }

engine::PointerEventMask ScaleByTwoFinger::PointerEvents() const { return engine::MaskOf(engine::PointerEventKind::Scroll); }

void ScaleByTwoFinger::OnPointerEvent(engine::PointerEvent& event) {
    if (event.Kind != engine::PointerEventKind::Scroll || Blocked()) return;
    const auto& query = WheelModifierQuery();
    if (!query || !query()) return;
    if (event.ScrollDelta.y == 0) return;
    Apply(event.ScrollDelta.y * wheelStep * scaleSpeed);
    // Marked used even when the limits refused the step.
    event.Used = true;
}

}  // namespace media
