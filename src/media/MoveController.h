#pragma once
// Panning a cropped video with one finger: while pressed, pointer moves shift the display window
// of the video display on the same node opposite to the finger (so the picture follows it),
// within the range the picture overflows its container. Does nothing in scale-to-fit mode or
// while more than one finger touches the screen (a zoom gesture). The range is computed once per
// press.

#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "platform/VideoDisplay.h"

namespace media {

class MoveController : public engine::Behaviour {
public:
    // The allowed ranges of the window's position: x (min, max), y (min, max), and a third pair
    // that panning does not use.
    struct Limits {
        engine::Vec2 X;
        engine::Vec2 Y;
        engine::Vec2 Extra;
    };
    // Computes Limits from the container size, the video's pixel size and the current window.
    using LimitFunction = std::function<Limits(engine::Vec2 container, engine::Vec2 video, engine::Rect window)>;

    // UV units per display pixel.
    float speed = 0.001f;
    engine::Vec2 x;
    engine::Vec2 y;
    engine::Vec2 containerSize;
    engine::Vec2 displaySize;
    engine::Weak<platform::VideoDisplay> VideoDisplay;
    bool moving = false;

    // The overflow ranges of a picture covering its container: with a = (filled width - container
    // width) / 2 / container width and b likewise for heights, x may run from -a to a + 1 - width
    // and y from -b to b + 1 - height; the third pair is (1 - a, 1 - b).
    static Limits OverflowLimits(engine::Vec2 container, engine::Vec2 video, engine::Rect window);
    // Replaces the range computation (the practice screen passes its own helper's); empty restores
    // OverflowLimits.
    void SetLimitFunction(LimitFunction limits) { _limits = std::move(limits); }

    engine::PointerEventMask PointerEvents() const override;
    void OnPointerEvent(engine::PointerEvent& event) override;
    void Awake() override;
    std::string TypeName() const override { return "MoveController"; }

private:
    bool Blocked() const;
    LimitFunction _limits;
};

}  // namespace media
