#pragma once
// How a level turns its light: a rotation as a unit quaternion, of which the puzzle's flat world
// uses only the turn about z (positive turns counter-clockwise on screen).

#include <cmath>

namespace puzzle {

struct Quaternion {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 1;

    // The turn about z in degrees, in (-360, 360).
    double ZAngleDegrees() const { return 2 * std::atan2(z, w) * 180.0 / 3.14159265358979323846; }
    static Quaternion FromZAngleDegrees(double degrees) {
        const double half = degrees * 3.14159265358979323846 / 360.0;
        return {0, 0, std::sin(half), std::cos(half)};
    }
    bool operator==(const Quaternion&) const = default;
};

}  // namespace puzzle
