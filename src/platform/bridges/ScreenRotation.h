#pragma once
// The two orientation changes the app makes: "allow free rotation" (before opening a practice
// screen) and "portrait" (everywhere else). Both go to the engine app's orientation request and,
// when main() handed one in, straight to the display, so the window follows in the same frame.
//
// Implements: the screen orientation calls of the phone. Not: sensor-driven rotation (the desktop
// display rotates by the user's gesture while free rotation is allowed).

#include "platform/Display.h"

namespace platform {

class ScreenRotation {
public:
    // The display to drive as well; null to stop. Not owned: it must outlive its use here.
    static void SetDisplay(Display* display);
    static void AllowFreeRotation();
    static void SetPortrait();
    static void Set(ScreenOrientation orientation);
    // The last orientation asked for (portrait at start).
    static ScreenOrientation Current() { return _current; }
    // Back to portrait without a display (tests).
    static void Reset();

private:
    inline static Display* _display = nullptr;
    inline static ScreenOrientation _current = ScreenOrientation::Portrait;
};

}  // namespace platform
