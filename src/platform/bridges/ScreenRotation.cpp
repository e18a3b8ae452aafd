/*
 * Both public requests go through Set, which records the orientation and then forwards it to the
 * current app and the display, skipping whichever is absent.
 */
#include "platform/bridges/ScreenRotation.h"

#include "engine/App.h"

namespace platform {

void ScreenRotation::SetDisplay(Display* display) {
    _display = display;
}

void ScreenRotation::AllowFreeRotation() {
    Set(ScreenOrientation::AutoRotation);
}

void ScreenRotation::SetPortrait() {
    Set(ScreenOrientation::Portrait);
}

void ScreenRotation::Set(ScreenOrientation orientation) {
    _current = orientation;
    if (engine::App* app = engine::App::TryCurrent()) {
        app->SetOrientation(orientation == ScreenOrientation::Portrait ? engine::OrientationPolicy::Portrait
                                                                       : engine::OrientationPolicy::AutoRotation);
    }
    if (_display) _display->SetOrientation(orientation);
}

// Assigns the fields directly instead of calling Set, so neither the app nor the display is told.
void ScreenRotation::Reset() {
    _display = nullptr;
    _current = ScreenOrientation::Portrait;
}

}  // namespace platform
