/*
 * Holds a rectangle as a corner and a size and derives its edges, centre and overlaps from them,
 * with y growing towards Bottom.
 */
#pragma once
// An axis-aligned rectangle: top-left corner (x, y), width and height.

#include <algorithm>

#include "engine/Vec2.h"

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}

    constexpr float Left() const { return x; }
    constexpr float Top() const { return y; }
    constexpr float Right() const { return x + width; }
    constexpr float Bottom() const { return y + height; }
    constexpr Vec2 Min() const { return {x, y}; }
    constexpr Vec2 Max() const { return {x + width, y + height}; }
    constexpr Vec2 Size() const { return {width, height}; }
    constexpr Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // All four edges count as inside, so a point on the shared edge of two neighbours lies in
    // both.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    constexpr bool IsEmpty() const { return width <= 0 || height <= 0; }
    constexpr bool operator==(const Rect&) const = default;

    // The corners are not sorted: a max left of or above min gives a negative size, which IsEmpty
    // reports as empty.
    static constexpr Rect FromMinMax(Vec2 min, Vec2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }
    // The overlap of two rectangles; empty (zero size) when they do not overlap.
    static Rect Intersection(const Rect& a, const Rect& b) {
        const float l = std::max(a.Left(), b.Left()), t = std::max(a.Top(), b.Top());
        const float r = std::min(a.Right(), b.Right()), bo = std::min(a.Bottom(), b.Bottom());
        // Spans 0 to 10 and 6 to 16 give l = 6, r = 10 and a width of 4; rectangles that merely
        // touch have r == l and count as not overlapping.
        return (r > l && bo > t) ? Rect{l, t, r - l, bo - t} : Rect{l, t, 0, 0};
    }
};

}  // namespace engine
