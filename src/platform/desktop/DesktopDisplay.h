#pragma once
// The desktop's display: the app window (or the headless offscreen surface) plays the phone's
// screen. Portrait keeps the window portrait and fixed; free rotation lets the user resize it and
// rotate it with Ctrl+R, which swaps its sides. Keep-awake disables the screen saver.
//
// Implements: platform::Display. Not: sensor rotation (there is no sensor), several displays.

#include <functional>

#include "platform/Display.h"

namespace platform {

class DesktopDisplay final : public Display {
public:
    struct Surface {
        std::function<int()> Width;                  // current size in pixels
        std::function<int()> Height;
        std::function<void(int, int)> Resize;        // asks for a new size in pixels
        std::function<void(bool)> SetResizable;      // may be empty (offscreen)
    };

    explicit DesktopDisplay(Surface surface);
    ~DesktopDisplay() override;

    int Width() const override { return _surface.Width(); }
    int Height() const override { return _surface.Height(); }
    void SetOrientation(ScreenOrientation orientation) override;
    ScreenOrientation Orientation() const override { return _orientation; }
    void SetKeepAwake(bool keepAwake) override;
    bool KeepAwake() const override { return _keepAwake; }

    // The user's rotate gesture (Ctrl+R): swaps width and height when free rotation is allowed.
    // Returns whether the display rotated.
    bool RotateByUser();

private:
    Surface _surface;
    ScreenOrientation _orientation = ScreenOrientation::Portrait;
    bool _keepAwake = false;
};

}  // namespace platform
