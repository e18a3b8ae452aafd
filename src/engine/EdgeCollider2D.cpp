#include "engine/EdgeCollider2D.h"

#include <cmath>
#include <limits>

namespace engine {

std::optional<Collider2D::LocalHit> EdgeCollider2D::RaycastLocal(Vec2 origin, Vec2 direction, float maxT) const {
    std::optional<LocalHit> best;
    for (std::size_t i = 0; i + 1 < _points.size(); ++i) {
        const Vec2 a = _points[i], b = _points[i + 1];
        const Vec2 edge = b - a;
        const float denom = direction.Cross(edge);
        if (std::fabs(denom) < 1e-12f) continue;  // parallel
        const Vec2 ao = a - origin;
        const float t = ao.Cross(edge) / denom;
        const float u = ao.Cross(direction) / denom;
        if (t < 0 || t > maxT || u < 0 || u > 1) continue;
        if (!best || t < best->t) best = LocalHit{t, Vec2{-edge.y, edge.x}.Normalized()};
    }
    return best;
}

bool EdgeCollider2D::ContainsLocal(Vec2 point) const {
    for (std::size_t i = 0; i + 1 < _points.size(); ++i) {
        const Vec2 a = _points[i], b = _points[i + 1];
        const Vec2 ab = b - a;
        const float lengthSquared = ab.Dot(ab);
        float t = lengthSquared > 0 ? (point - a).Dot(ab) / lengthSquared : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        if (Vec2::Distance(point, a + ab * t) <= _edgeRadius) return true;
    }
    return false;
}

}  // namespace engine

namespace engine {

std::optional<Collider2D::PreciseHit> EdgeCollider2D::RaycastLocalPrecise(Vec2d origin, Vec2d direction,
                                                                         double maxT) const {
    // A ray that meets a segment exactly at one of its ends hits that segment: the end parameter
    // may come out a rounding step past 0 or 1, which must not let the ray slip through.
    constexpr double EndTolerance = 1e-9;
    std::optional<PreciseHit> best;
    for (std::size_t i = 0; i + 1 < _points.size(); ++i) {
        const Vec2d a(_points[i]), b(_points[i + 1]);
        const Vec2d edge = b - a;
        const double denom = direction.Cross(edge);
        if (std::fabs(denom) <= 1e-15 * direction.Length() * edge.Length()) continue;  // parallel
        const Vec2d ao = a - origin;
        const double t = ao.Cross(edge) / denom;
        const double u = ao.Cross(direction) / denom;
        if (t < 0 || t > maxT || u < -EndTolerance || u > 1 + EndTolerance) continue;
        // Equal distances keep the earlier segment.
        if (!best || t < best->t) best = PreciseHit{t, Vec2d{-edge.y, edge.x}.Normalized()};
    }
    return best;
}

}  // namespace engine
