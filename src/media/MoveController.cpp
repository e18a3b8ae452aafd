/*
 * Pans a video picture inside its view by shifting the display's texture rectangle. Down starts a
 * move and, in crop mode, works out how far the rectangle may go; Move shifts it within those
 * limits and redraws; Exit ends the move. Events are ignored while Blocked holds, so a second
 * finger suspends panning.
 */
#include "media/MoveController.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/EventSystem.h"
#include "engine/Node.h"

namespace media {

MoveController::Limits MoveController::OverflowLimits(engine::Vec2 container, engine::Vec2 video, engine::Rect window) {
    Limits limits{{0, 1 - window.width}, {0, 1 - window.height}, {1, 1}};
    if (container.x <= 0 || container.y <= 0 || video.x <= 0 || video.y <= 0) return limits;
    // True when the height needs the larger scale, so the width is what overflows.
    const bool crop = container.x / video.x < container.y / video.y;
    const float filledW = crop ? video.x * (container.y / video.y) : container.x;
    const float filledH = crop ? container.y : video.y * (container.x / video.x);
    const float a = (filledW - container.x) * 0.5f / container.x;
    const float b = (filledH - container.y) * 0.5f / container.y;
    limits.X = {-a, a + 1 - window.width};
    limits.Y = {-b, b + 1 - window.height};
    limits.Extra = {1 - a, 1 - b};
    return limits;
}

engine::PointerEventMask MoveController::PointerEvents() const {
    using engine::PointerEventKind;
    return engine::MaskOf(PointerEventKind::Down, PointerEventKind::Move, PointerEventKind::Exit);
}

void MoveController::Awake() { VideoDisplay = GetNode().GetComponent<platform::VideoDisplay>(); }

bool MoveController::Blocked() const {
    platform::VideoDisplay* display = VideoDisplay.Get();
    // Also covers a missing display, which lets OnPointerEvent dereference it without a check of
    // its own.
    if (!display || display->ScaleMode() == platform::VideoScaleMode::ScaleToFit) return true;
    const engine::App* app = GetApp();
    return app && app->Events().TouchCount() > 1;
}

void MoveController::OnPointerEvent(engine::PointerEvent& event) {
    if (Blocked()) return;
    platform::VideoDisplay& display = *VideoDisplay.Get();
    switch (event.Kind) {
        case engine::PointerEventKind::Down: {
            moving = true;
            if (display.ScaleMode() == platform::VideoScaleMode::ScaleAndCrop) {
                // The container is measured at each press, so a resized view gets fresh limits.
                containerSize = GetNode().RectSize();
                const Limits limits = _limits ? _limits(containerSize, display.VideoSize(), display.TextureRect())
                                              : OverflowLimits(containerSize, display.VideoSize(), display.TextureRect());
                x = limits.X;
                y = limits.Y;
            }
            break;
        }
        case engine::PointerEventKind::Move: {
            if (!moving) return;
            engine::Rect window = display.TextureRect();
            // A range whose ends crossed (a window wider than the picture allows) pins to its
            // lower end instead of asserting in std::clamp.
            window.x = std::max(x.x, std::min(x.y, window.x - speed * event.Delta.x));
            window.y = std::max(y.x, std::min(y.y, window.y - speed * event.Delta.y));
            display.SetTextureRect(window);
            display.Redraw();
            break;
        }
        case engine::PointerEventKind::Exit:
            moving = false;
            break;
        default:
            break;
    }
}

}  // namespace media
