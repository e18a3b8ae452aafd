#pragma once
// A 2D vector of doubles, for geometry that must stay exact over many steps (the light puzzle's
// reflections), where the float Vec2 of the UI would drift.

#include <cmath>

#include "engine/Vec2.h"

namespace engine {

struct Vec2d {
    double x = 0;
    double y = 0;

    constexpr Vec2d() = default;
    constexpr Vec2d(double x_, double y_) : x(x_), y(y_) {}
    constexpr explicit Vec2d(Vec2 v) : x(v.x), y(v.y) {}

    constexpr Vec2d operator+(Vec2d o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2d operator-(Vec2d o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2d operator-() const { return {-x, -y}; }
    constexpr Vec2d operator*(double s) const { return {x * s, y * s}; }
    constexpr Vec2d operator/(double s) const { return {x / s, y / s}; }
    constexpr bool operator==(const Vec2d&) const = default;

    double Length() const { return std::sqrt(x * x + y * y); }
    constexpr double Dot(Vec2d o) const { return x * o.x + y * o.y; }
    constexpr double Cross(Vec2d o) const { return x * o.y - y * o.x; }
    // The unit vector, or zero when the length is 1e-5 or less (as Vec2 does).
    Vec2d Normalized() const {
        const double len = Length();
        return len > 1e-5 ? Vec2d{x / len, y / len} : Vec2d{};
    }
    Vec2 ToFloat() const { return {static_cast<float>(x), static_cast<float>(y)}; }
    static double Distance(Vec2d a, Vec2d b) { return (a - b).Length(); }
};

constexpr Vec2d operator*(double s, Vec2d v) { return v * s; }

}  // namespace engine
