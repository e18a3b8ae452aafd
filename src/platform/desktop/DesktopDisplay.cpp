/*
 * Carries out the phone's screen requests through the Surface functions and SDL's screen saver
 * switch. The stored orientation decides whether RotateByUser acts, while the size is asked from
 * the surface each time and not kept here.
 */
#include "platform/desktop/DesktopDisplay.h"

#include <SDL.h>

#include "engine/Assert.h"
#include "engine/Log.h"

namespace platform {

DesktopDisplay::DesktopDisplay(Surface surface) : _surface(std::move(surface)) {
    ENGINE_ASSERT(_surface.Width && _surface.Height && _surface.Resize,
                  "DesktopDisplay needs Width, Height and Resize functions for its surface: fill them in the Surface");
    // Matches the initial Portrait value; the size itself is not changed until SetOrientation.
    if (_surface.SetResizable) _surface.SetResizable(false);
}

DesktopDisplay::~DesktopDisplay() {
    // The screen saver setting belongs to SDL as a whole and would otherwise outlast this object.
    if (_keepAwake) SDL_EnableScreenSaver();
}

void DesktopDisplay::SetOrientation(ScreenOrientation orientation) {
    _orientation = orientation;
    if (orientation == ScreenOrientation::Portrait) {
        const int w = Width();
        const int h = Height();
        // Swaps the sides only of a wide surface: 1280x720 becomes 720x1280, while a square one
        // keeps its size.
        if (w > h) _surface.Resize(h, w);
        if (_surface.SetResizable) _surface.SetResizable(false);
        engine::Log::Warning("Orientation: portrait");
    } else {
        if (_surface.SetResizable) _surface.SetResizable(true);
        engine::Log::Warning("Orientation: free rotation");
    }
}

bool DesktopDisplay::RotateByUser() {
    if (_orientation != ScreenOrientation::AutoRotation) return false;
    _surface.Resize(Height(), Width());
    return true;
}

void DesktopDisplay::SetKeepAwake(bool keepAwake) {
    if (keepAwake == _keepAwake) return;
    _keepAwake = keepAwake;
    // The app starts SDL with the screen saver allowed (SDL_HINT_VIDEO_ALLOW_SCREENSAVER), so the
    // screen only stays on while something asks for it.
    if (keepAwake) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

}  // namespace platform
