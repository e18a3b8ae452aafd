/*
 * Computes pan limits for a video scaled to cover its container, using the larger of the two axis
 * scales.
 */
#include "practice/UVRectHelper.h"

namespace practice {

std::array<engine::Vec2, 3> UVRectHelper::SizeLimt(engine::Vec2 container, engine::Vec2 video, engine::Rect rect) {
    const float cw = container.x, ch = container.y, vw = video.x, vh = video.y;
    const bool crop = cw / vw < ch / vh;
    const float fw = crop ? vw * (ch / vh) : cw;
    const float fh = crop ? ch : vh * (cw / vw);
    // Container 100x100, video 200x100: fw is 200, so a = 0.5, b = 0; with rect.width 1, x may run
    // from -0.5 to 0.5.
    const float a = (fw - cw) * 0.5f / cw;
    const float b = (fh - ch) * 0.5f / ch;
    return {engine::Vec2{-a, a + 1 - rect.width}, engine::Vec2{-b, b + 1 - rect.height}, engine::Vec2{1 - a, 1 - b}};
}

}  // namespace practice
