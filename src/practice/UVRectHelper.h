#pragma once
// The pan range of a video shown filling (and cropped by) its container: how far the visible
// texture rectangle may move on each axis before it would show past the picture's edge.

#include <array>

#include "engine/Math.h"

namespace practice {

class UVRectHelper {
public:
    // For a container of `container` units showing a video of `video` pixels scaled to cover it,
    // and the current texture rectangle: the allowed range of the rectangle's x, the allowed range
    // of its y, and (1 - a, 1 - b) where a and b are the overflow on each side as a fraction of the
    // container.
    static std::array<engine::Vec2, 3> SizeLimt(engine::Vec2 container, engine::Vec2 video, engine::Rect rect);
};

}  // namespace practice
