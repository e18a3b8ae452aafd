#pragma once
// A point of a level file in the puzzle's world coordinates: x to the right, y downwards, as the
// screen shows it; z is carried for the file's sake and always 0 in play.

#include "engine/Vec2d.h"

namespace puzzle {

struct Vector3 {
    double x = 0;
    double y = 0;
    double z = 0;

    engine::Vec2d XY() const { return {x, y}; }
    bool operator==(const Vector3&) const = default;
};

}  // namespace puzzle
