#pragma once
// Turns SDL input events into the engine's input: the mouse and every finger of a touch screen
// into pointer events in display pixels, Escape / the Android back key / the mouse's back button
// into the back key, text input and IME composition into the focused input field, editing keys,
// Ctrl+V / Ctrl+C with the clipboard, and files dropped on the window. Also keeps SDL's text
// input (and the IME's candidate window) on while a field has the focus.
//
// Implements: the desktop's input for engine::EventSystem. Not: gamepads, hover for touches.

#include <cstdint>
#include <functional>
#include <map>

#include "engine/Math.h"

union SDL_Event;

namespace engine {
class App;
}
namespace platform {
class Clipboard;
}

namespace render {

class InputRouter {
public:
    // The mouse is pointer 0; fingers get 1, 2, ... in the order they touch, reused once lifted.
    static constexpr int MousePointerId = 0;

    InputRouter(engine::App& app, platform::Clipboard* clipboard);

    // How window coordinates map to display pixels (they differ on high-density screens); and the
    // display size in pixels that finger positions (0..1) are scaled to.
    void SetPixelScale(float scaleX, float scaleY);
    // Display pixels back to window coordinates (for synthetic events).
    engine::Vec2 ToWindow(engine::Vec2 pixels) const { return {pixels.x / _scaleX, pixels.y / _scaleY}; }
    // Ctrl+R: the user's rotate gesture; the callback decides whether the display turns.
    void SetRotateHandler(std::function<void()> rotate) { _rotate = std::move(rotate); }

    // Handles one event; returns false when it is not an input event (window and quit events are
    // the caller's).
    bool Handle(const SDL_Event& event);
    // Once per frame: starts or stops SDL text input as a field gains or loses the focus.
    void SyncTextInput();
    bool TextInputActive() const { return _textInputActive; }

private:
    engine::Vec2 FromWindow(float x, float y) const;
    int FingerPointer(std::int64_t touchId, std::int64_t fingerId, bool create);
    static bool IsTouchpad(std::int64_t touchId);

    engine::App& _app;
    platform::Clipboard* _clipboard;
    float _scaleX = 1;
    float _scaleY = 1;
    std::function<void()> _rotate;
    std::map<std::pair<std::int64_t, std::int64_t>, int> _fingers;
    bool _textInputActive = false;
    int _textRect[4] = {0, 0, 0, 0};
    bool _mousePressed = false;
};

}  // namespace render
