#pragma once
// The display the app draws on: its size in pixels, the orientation rule (portrait only, or free
// rotation), and keeping the screen awake. On a phone the device rotates; on the desktop the window
// plays the display and the user rotates it (Ctrl+R swaps its sides) when free rotation is allowed.

namespace platform {

enum class ScreenOrientation { Portrait, AutoRotation };

class Display {
public:
    virtual ~Display() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Portrait when the width is below the height.
    bool IsPortrait() const { return Width() < Height(); }

    // Portrait turns a landscape display back to portrait and keeps it there; AutoRotation lets the
    // user rotate and resize freely.
    virtual void SetOrientation(ScreenOrientation orientation) = 0;
    virtual ScreenOrientation Orientation() const = 0;

    // Keeps the screen from dimming or locking while set (during practice and playback).
    virtual void SetKeepAwake(bool keepAwake) = 0;
    virtual bool KeepAwake() const = 0;
};

}  // namespace platform
