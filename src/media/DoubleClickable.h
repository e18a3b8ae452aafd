#pragma once
// Tap, double tap and long press on one element. A single tap reports OnClick 0.3 s of app time
// after its click; a second click within doubleClickTime cancels that and reports OnDoubleClick; a
// press held longer than longClickTime reports OnLongClick while still down and swallows the click
// that follows. Times are the app clock, so a paused app clock never reports a single tap.

#include <string>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Task.h"
#include "engine/TaskSlot.h"

namespace media {

class DoubleClickable : public engine::Behaviour {
public:
    // The delay of a single tap's report: fixed, not doubleClickTime.
    static constexpr double ClickReportDelay = 0.3;

    float longClickTime = 0.5f;
    float pressTime = 0;
    bool isPressing = false;
    float doubleClickTime = 0.3f;
    // The last click that did not complete a double click; 0 after a double click and before the
    // first click (then no click counts as the first half of a double click).
    float lastClickTime = 0;

    // Subscribers; screens add their handlers to the existing ones.
    engine::Event<> OnDoubleClick;
    engine::Event<> OnClick;
    engine::Event<> OnLongClick;

    DoubleClickable() = default;
    // Copies the settings only (Instantiate of a template): a copied element starts without
    // subscribers, press state or a pending tap.
    DoubleClickable(const DoubleClickable& other);

    bool IsClickPending() const { return _clickTask.IsRunning(); }

    engine::PointerEventMask PointerEvents() const override;
    void OnPointerEvent(engine::PointerEvent& event) override;
    void Update() override;
    void OnDestroy() override { _clickTask.Stop(); }
    std::string TypeName() const override { return "DoubleClickable"; }

private:
    engine::Task ReportClickLater();
    float Now() const;
    void HandleClick();

    // The pending single tap; a slot, so a copy starts with none.
    engine::TaskSlot _clickTask;
    bool _isLongPressTriggered = false;
};

}  // namespace media
