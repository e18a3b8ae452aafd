#pragma once
// Fitting, turning and mirroring of the practice screen's picture elements (nodes with an Image),
// and the reference size of the practice screen that fitting uses by default.

#include <optional>

#include "engine/Math.h"

namespace engine {
class Node;
}

namespace practice {

class ImageRender {
public:
    // The practice screen's reference size in units; SetByScreenOrientation keeps it current and
    // it keeps its last value after the screen closes.
    struct Screen {
        static constexpr float defaultWidth = 375;
        static constexpr float defaultHeight = 812;
        static float width;
        static float height;
        static engine::Vec2 Size() { return {width, height}; }
    };

    // True when the element's z rotation is exactly 0 or 180 degrees.
    static bool IsUpright(const engine::Node& image);
    // Gives the element the largest size of its texture's aspect that fits inside `size` (the
    // reference screen size when absent), with the bounds swapped for a turned element. Elements
    // without a texture are left as they are.
    static void ResizeByTextureSize(engine::Node& image, std::optional<engine::Vec2> size = std::nullopt);
    // Turns the element by `angle` degrees about z, then fits it within the reference size.
    static void Rotate(engine::Node& image, float angle);
    // Flips the element along its shown horizontal axis: x for an upright element, y otherwise;
    // a second flip undoes the first. The other axis is reset to 1.
    static void Mirror(engine::Node& image);
};

}  // namespace practice
