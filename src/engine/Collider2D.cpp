/*
 * Carries world-space queries into the node's local coordinates, asks the shape's virtual tests
 * and brings the answer back to world space. Raycast and OverlapPoint both report nothing when
 * there is no node or when the transform flattens the plane and so has no inverse. The precise
 * test here is the fallback for shapes that do not override it.
 */
#include "engine/Collider2D.h"

#include <cmath>
#include <limits>

#include "engine/Node.h"
#include "engine/Physics2D.h"

namespace engine {

std::optional<RaycastHit2D> Collider2D::Raycast(Vec2 origin, Vec2 direction, float maxDistance) const {
    if (!HasNode()) return std::nullopt;
    const Affine2D world = GetNode().LocalToWorld();
    if (std::fabs(world.Determinant()) < 1e-12f) return std::nullopt;
    const Affine2D inverse = world.Inverse();
    // The affine map keeps the ray parameter: origin + t*direction maps to o' + t*d'.
    const Vec2 localOrigin = inverse.Apply(origin) - _offset;
    const Vec2 localDirection = inverse.ApplyVector(direction);
    auto hit = RaycastLocal(localOrigin, localDirection, maxDistance);
    if (!hit) return std::nullopt;
    RaycastHit2D result;
    result.collider = const_cast<Collider2D*>(this);
    // The parameter counts multiples of the given direction: t = 3 along a direction of length 2
    // is a distance of 6.
    result.distance = hit->t * direction.Length();
    result.point = origin + direction * hit->t;
    // Normals transform with the inverse transpose.
    Vec2 normal{inverse.a * hit->normal.x + inverse.b * hit->normal.y, inverse.c * hit->normal.x + inverse.d * hit->normal.y};
    normal = normal.Normalized();
    // A shape may return a normal on either side, so it is turned to face the incoming ray.
    if (normal.Dot(direction) > 0) normal = -normal;
    result.normal = normal;
    return result;
}

std::optional<Collider2D::PreciseHit> Collider2D::RaycastLocalPrecise(Vec2d origin, Vec2d direction,
                                                                     double maxT) const {
    const float limit = std::isinf(maxT) ? std::numeric_limits<float>::infinity() : static_cast<float>(maxT);
    auto hit = RaycastLocal(origin.ToFloat(), direction.ToFloat(), limit);
    if (!hit) return std::nullopt;
    return PreciseHit{hit->t, Vec2d(hit->normal)};
}

bool Collider2D::OverlapPoint(Vec2 worldPoint) const {
    if (!HasNode()) return false;
    const Affine2D world = GetNode().LocalToWorld();
    if (std::fabs(world.Determinant()) < 1e-12f) return false;
    return ContainsLocal(world.Inverse().Apply(worldPoint) - _offset);
}

}  // namespace engine
