/*
 * Translates each SDL event into a call on the app's EventSystem, with positions in display
 * pixels. Handle does the work for single events. It keeps the state that pairs presses with
 * releases: a flag for the left mouse button and a map from touching fingers to pointer ids.
 * SyncTextInput runs apart from the events and follows the focused field, so SDL's text input
 * matches the focus as it stands at that moment. The pixel scale links the two: Handle multiplies
 * mouse positions by it, and SyncTextInput divides by it for the IME rectangle.
 */
#include "render/InputRouter.h"

#include <SDL.h>

#include <cmath>

#include "engine/App.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "platform/Clipboard.h"

namespace render {

// The clipboard may be null; Ctrl+V and Ctrl+C then do nothing.
InputRouter::InputRouter(engine::App& app, platform::Clipboard* clipboard) : _app(app), _clipboard(clipboard) {
    // SDL starts with text input on; the IME should only be active while a field has the focus.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

// A scale of zero or less becomes 1, because ToWindow and SyncTextInput divide by these values.
void InputRouter::SetPixelScale(float scaleX, float scaleY) {
    _scaleX = scaleX > 0 ? scaleX : 1;
    _scaleY = scaleY > 0 ? scaleY : 1;
}

// With a scale of 2 on both axes, window position (100, 50) becomes pixel (200, 100).
engine::Vec2 InputRouter::FromWindow(float x, float y) const { return {x * _scaleX, y * _scaleY}; }

// Finds the pointer id of a finger, keyed by device and finger because finger ids may repeat
// across devices. Only a touch-down passes create; a motion or lift of a finger that is not in the
// map gets -1 and is dropped by Handle.
int InputRouter::FingerPointer(std::int64_t touchId, std::int64_t fingerId, bool create) {
    const auto key = std::make_pair(touchId, fingerId);
    if (auto it = _fingers.find(key); it != _fingers.end()) return it->second;
    if (!create) return -1;
    int id = 1;
    // Looks for the lowest free id. With 1 and 3 in use, the first round finds 1 taken, the second
    // finds 2 free and breaks before the increment, so 2 is given out.
    for (bool taken = true; taken; ++id) {
        taken = false;
        for (const auto& [k, used] : _fingers) taken = taken || used == id;
        if (!taken) break;
    }
    _fingers[key] = id;
    return id;
}

bool InputRouter::IsTouchpad(std::int64_t touchId) {
    // Only devices SDL knows are asked about: SDL resets its touch devices when asked about an
    // unknown one (such as the automation driver's), and has none without a window.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    for (int i = 0; i < SDL_GetNumTouchDevices(); ++i) {
        if (SDL_GetTouchDevice(i) != touchId) continue;
        const SDL_TouchDeviceType type = SDL_GetTouchDeviceType(touchId);
        return type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
    }
    // A device SDL does not list counts as a touch screen, so its fingers still become pointers.
    return false;
}

bool InputRouter::Handle(const SDL_Event& event) {
    engine::EventSystem& events = _app.Events();
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touch screens also send emulated mouse events; the finger events already cover them.
            if (event.button.which == SDL_TOUCH_MOUSEID) return true;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (event.button.button == SDL_BUTTON_X1) {
                // Back acts on the press alone; sending it on the release too would go back twice
                // per click.
                if (down) events.KeyDown(engine::Key::Back);
                return true;
            }
            if (event.button.button != SDL_BUTTON_LEFT) return true;
            const auto p = FromWindow(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            if (down) {
                _mousePressed = true;
                events.PointerDown(MousePointerId, p);
            } else if (_mousePressed) {
                _mousePressed = false;
                events.PointerUp(MousePointerId, p);
            }
            return true;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
            // Moves are sent whether or not the button is held.
            events.PointerMove(MousePointerId, FromWindow(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
            return true;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return true;
            int x = 0;
            int y = 0;
            // The scroll is aimed at the spot where the mouse is now, in window coordinates.
            SDL_GetMouseState(&x, &y);
            float dx = event.wheel.preciseX;
            float dy = event.wheel.preciseY;
            // In flipped mode SDL reports both amounts with the opposite sign. Negating them gives
            // the engine one meaning for each direction: a reported -1 becomes 1.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            events.Scroll(FromWindow(static_cast<float>(x), static_cast<float>(y)), {dx, dy});
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touchpads report fingers too, but they steer the mouse pointer: only screens touch.
            if (IsTouchpad(event.tfinger.touchId)) return true;
            // Finger positions are 0..1 of the window; the display is the window.
            const engine::Vec2 size = _app.DisplaySize();
            // The pixel scale is not applied here: 0.5 on a display 1080 pixels wide is already
            // pixel 540.
            const engine::Vec2 p{event.tfinger.x * size.x, event.tfinger.y * size.y};
            const int id = FingerPointer(event.tfinger.touchId, event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
            if (id < 0) return true;
            if (event.type == SDL_FINGERDOWN) events.PointerDown(id, p);
            if (event.type == SDL_FINGERMOTION) events.PointerMove(id, p);
            if (event.type == SDL_FINGERUP) {
                events.PointerUp(id, p);
                // The id becomes free only after PointerUp has been delivered; the next finger to
                // touch may then get it.
                _fingers.erase({event.tfinger.touchId, event.tfinger.fingerId});
            }
            return true;
        }
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
                // Repeats are ignored so that holding the key goes back one step, not many.
                if (!event.key.repeat) events.KeyDown(engine::Key::Back);
            } else if (ctrl && key == SDLK_r) {
                if (!event.key.repeat && _rotate) _rotate();
            } else if (ctrl && key == SDLK_v) {
                if (_clipboard && events.FocusedInputField()) {
                    const std::string text = _clipboard->GetText();
                    // Pasted text takes the same path as typed text.
                    if (!text.empty()) events.TextInput(text);
                }
            } else if (ctrl && key == SDLK_c) {
                if (_clipboard) {
                    // Copies the field's whole text; there is no selection here.
                    if (auto* field = events.FocusedInputField()) _clipboard->SetText(field->GetText());
                }
            } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                // From here on repeats are let through, so a held Backspace or arrow key keeps
                // acting.
                events.KeyDown(engine::Key::Enter);
            } else if (key == SDLK_BACKSPACE) {
                events.KeyDown(engine::Key::Backspace);
            } else if (key == SDLK_DELETE) {
                events.KeyDown(engine::Key::Delete);
            } else if (key == SDLK_LEFT) {
                events.KeyDown(engine::Key::Left);
            } else if (key == SDLK_RIGHT) {
                events.KeyDown(engine::Key::Right);
            } else if (key == SDLK_HOME) {
                events.KeyDown(engine::Key::Home);
            } else if (key == SDLK_END) {
                events.KeyDown(engine::Key::End);
            }
            // Keys without a mapping count as handled as well. Typed characters arrive separately,
            // as SDL_TEXTINPUT.
            return true;
        }
        case SDL_KEYUP:
            return true;
        case SDL_TEXTINPUT:
            events.TextInput(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            events.TextComposition(event.edit.text, event.edit.start);
            return true;
        case SDL_TEXTEDITING_EXT:
            // Long compositions arrive here (SDL_HINT_IME_SUPPORT_EXTENDED_TEXT); SDL hands over
            // the text and the receiver frees it.
            events.TextComposition(event.editExt.text ? event.editExt.text : "", event.editExt.start);
            // Freed only after the engine has taken the text. The event still holds the old
            // pointer, so the same event must not be handled a second time.
            SDL_free(event.editExt.text);
            return true;
        case SDL_DROPFILE:
            // SDL hands over the path (UTF-8) and the receiver frees it.
            if (event.drop.file) {
                events.FileDropped(event.drop.file);
                SDL_free(event.drop.file);
            }
            return true;
        // Begin and complete events carry a null file, which SDL_free accepts, so they can share
        // the branch with dropped text.
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE:
        case SDL_DROPTEXT:
            // Only whole files are taken; a dragged text snippet is not a file to open.
            SDL_free(event.drop.file);
            return true;
        default:
            return false;
    }
}

void InputRouter::SyncTextInput() {
    // Without a window (headless runs) there is no IME; scripts send text events directly.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    engine::InputField* field = _app.Events().FocusedInputField();
    const bool want = field != nullptr;
    // The flag remembers what SDL was last told, so start and stop are called on a change of focus
    // state and not on every frame. Moving from one field to another leaves text input on.
    if (want && !_textInputActive) {
        SDL_StartTextInput();
        _textInputActive = true;
    } else if (!want && _textInputActive) {
        SDL_StopTextInput();
        _textInputActive = false;
    }
    if (field && field->HasNode()) {
        // The IME shows its candidates next to the field (window coordinates).
        const auto corners = field->GetNode().WorldCorners();
        // Takes the box around all the corners, so it does not depend on their order or on the
        // field being upright.
        float minX = corners[0].x, minY = corners[0].y, maxX = corners[0].x, maxY = corners[0].y;
        for (const auto& c : corners) {
            minX = std::min(minX, c.x);
            minY = std::min(minY, c.y);
            maxX = std::max(maxX, c.x);
            maxY = std::max(maxY, c.y);
        }
        // At a scale of 2, corners spanning (200, 100) to (600, 180) give x 100, y 50, width 200
        // and height 40.
        SDL_Rect rect{static_cast<int>(minX / _scaleX), static_cast<int>(minY / _scaleY),
                      static_cast<int>((maxX - minX) / _scaleX), static_cast<int>((maxY - minY) / _scaleY)};
        // Compared with the last rectangle sent, so a field that stays in place causes no further
        // SDL calls.
        if (rect.x != _textRect[0] || rect.y != _textRect[1] || rect.w != _textRect[2] || rect.h != _textRect[3]) {
            SDL_SetTextInputRect(&rect);
            _textRect[0] = rect.x;
            _textRect[1] = rect.y;
            _textRect[2] = rect.w;
            _textRect[3] = rect.h;
        }
    }
}

}  // namespace render
