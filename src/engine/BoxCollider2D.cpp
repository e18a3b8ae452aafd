/*
 * Tests rays and points against a box centred on the local origin. The ray test intersects, axis
 * by axis, the ranges of t in which the ray lies between two opposite sides; an empty result is a
 * miss.
 */
#include "engine/BoxCollider2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

std::optional<Collider2D::LocalHit> BoxCollider2D::RaycastLocal(Vec2 origin, Vec2 direction, float maxT) const {
    const Vec2 half = _size * 0.5f;
    if (ContainsLocal(origin)) return LocalHit{0, -direction};
    float tEnter = -std::numeric_limits<float>::infinity();
    float tExit = std::numeric_limits<float>::infinity();
    Vec2 normal;
    const float o[2] = {origin.x, origin.y};
    const float d[2] = {direction.x, direction.y};
    const float h[2] = {half.x, half.y};
    for (int axis = 0; axis < 2; ++axis) {
        // A ray parallel to these sides never crosses them, so it misses unless it already runs
        // between them.
        if (std::fabs(d[axis]) < 1e-12f) {
            if (o[axis] < -h[axis] || o[axis] > h[axis]) return std::nullopt;
            continue;
        }
        // From (-5, 0) along (1, 0) with half size 1, t runs from 4 to 6 and the normal is (-1,
        // 0).
        float t1 = (-h[axis] - o[axis]) / d[axis];
        float t2 = (h[axis] - o[axis]) / d[axis];
        float sign = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            sign = 1;
        }
        if (t1 > tEnter) {
            tEnter = t1;
            normal = axis == 0 ? Vec2{sign, 0} : Vec2{0, sign};
        }
        tExit = std::min(tExit, t2);
        if (tEnter > tExit) return std::nullopt;
    }
    if (tEnter < 0 || tEnter > maxT) return std::nullopt;
    return LocalHit{tEnter, normal};
}

bool BoxCollider2D::ContainsLocal(Vec2 point) const {
    const Vec2 half = _size * 0.5f;
    return std::fabs(point.x) <= half.x && std::fabs(point.y) <= half.y;
}

}  // namespace engine
