/*
 * Sorts presses and clicks on one element into single, double and long. Down starts the press
 * clock that Update checks, Up stops it, and Click goes to HandleClick, which either reports a
 * double click or leaves a delayed task to report a single one.
 */
#include "media/DoubleClickable.h"

#include "engine/Log.h"
#include "engine/Node.h"

namespace media {

DoubleClickable::DoubleClickable(const DoubleClickable& other)
    : engine::Behaviour(other), longClickTime(other.longClickTime), doubleClickTime(other.doubleClickTime) {}

engine::PointerEventMask DoubleClickable::PointerEvents() const {
    using engine::PointerEventKind;
    return engine::MaskOf(PointerEventKind::Down, PointerEventKind::Up, PointerEventKind::Click);
}

float DoubleClickable::Now() const { return static_cast<float>(Time().Time()); }

void DoubleClickable::OnPointerEvent(engine::PointerEvent& event) {
    switch (event.Kind) {
        case engine::PointerEventKind::Down:
            _isLongPressTriggered = false;
            pressTime = Now();
            isPressing = true;
            break;
        case engine::PointerEventKind::Up:
            isPressing = false;
            break;
        case engine::PointerEventKind::Click:
            HandleClick();
            break;
        default:
            break;
    }
}

void DoubleClickable::Update() {
    if (isPressing && Now() - pressTime > longClickTime) {
        _isLongPressTriggered = true;
        // Ends the timing, so one press reports at most one long click however long it is held.
        isPressing = false;
        OnLongClick.Invoke();
        engine::Log::Info("OnLongClick");
    }
}

void DoubleClickable::HandleClick() {
    // The flag stays set until the next Down, so the click from releasing a long press is dropped.
    if (_isLongPressTriggered) return;
    const float now = Now();
    _clickTask = StartTask(ReportClickLater());
    // With 0.3 s, clicks at 10.0 and 10.2 make a pair; the reset to 0 then lets a click at 10.4
    // start a new one.
    if (lastClickTime > 0 && now - lastClickTime < doubleClickTime) {
        _clickTask.Stop();
        lastClickTime = 0;
        OnDoubleClick.Invoke();
        engine::Log::Info(GetNode().Name() + ":OnDoubleClick");
    } else {
        lastClickTime = now;
    }
}

engine::Task DoubleClickable::ReportClickLater() {
    co_await engine::Wait::Seconds(ClickReportDelay);
    OnClick.Invoke();
}

}  // namespace media
