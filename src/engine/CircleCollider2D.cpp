/*
 * Tests rays and points against a circle centred on the local origin; the base class has already
 * taken the offset off. Both ray tests solve the same quadratic, one in float and one in double,
 * and return the ray parameter rather than a distance, since the direction need not have unit
 * length.
 */
#include "engine/CircleCollider2D.h"

#include <cmath>

namespace engine {

std::optional<Collider2D::LocalHit> CircleCollider2D::RaycastLocal(Vec2 origin, Vec2 direction, float maxT) const {
    if (origin.Dot(origin) <= _radius * _radius) return LocalHit{0, -direction};
    // |o + t d|^2 = r^2
    const float a = direction.Dot(direction);
    if (a < 1e-12f) return std::nullopt;
    const float b = 2 * origin.Dot(direction);
    const float c = origin.Dot(origin) - _radius * _radius;
    const float disc = b * b - 4 * a * c;
    if (disc < 0) return std::nullopt;
    // The smaller root is where the ray enters. With radius 1, origin (-3, 0) and direction (1,
    // 0), b is -6, c is 8 and disc is 4, so t is 2.
    const float t = (-b - std::sqrt(disc)) / (2 * a);
    if (t < 0 || t > maxT) return std::nullopt;
    const Vec2 point = origin + direction * t;
    return LocalHit{t, point.Normalized()};
}

bool CircleCollider2D::ContainsLocal(Vec2 point) const { return point.Dot(point) <= _radius * _radius; }

}  // namespace engine

namespace engine {

std::optional<Collider2D::PreciseHit> CircleCollider2D::RaycastLocalPrecise(Vec2d origin, Vec2d direction,
                                                                           double maxT) const {
    const double r = _radius;
    if (origin.Dot(origin) <= r * r) return PreciseHit{0, -direction.Normalized()};
    const double a = direction.Dot(direction);
    if (a < 1e-24) return std::nullopt;
    const double b = 2 * origin.Dot(direction);
    const double c = origin.Dot(origin) - r * r;
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return std::nullopt;
    const double t = (-b - std::sqrt(disc)) / (2 * a);
    if (t < 0 || t > maxT) return std::nullopt;
    return PreciseHit{t, (origin + direction * t).Normalized()};
}

}  // namespace engine
