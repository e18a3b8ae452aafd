#pragma once
// Ray casts and point queries against the enabled 2D colliders of active nodes in the app's live
// scenes, in world coordinates (display pixels for nodes under a canvas).

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/Math.h"

namespace engine {

class App;
class Collider2D;
class Node;

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Vec2 point;
    Vec2 normal;      // unit surface normal facing the ray
    float distance = 0;
    Node* GetNode() const;
};

constexpr std::uint32_t AllLayers = 0xFFFFFFFFu;

class Physics2D {
public:
    // Every hit along the ray, nearest first.
    static std::vector<RaycastHit2D> RaycastAll(const App& app, Vec2 origin, Vec2 direction,
                                                float distance = std::numeric_limits<float>::infinity(),
                                                std::uint32_t layerMask = AllLayers);
    // The colliders containing the point, in tree order.
    static std::vector<Collider2D*> OverlapPointAll(const App& app, Vec2 point, std::uint32_t layerMask = AllLayers);
    // The first of OverlapPointAll, or null.
    static Collider2D* OverlapPoint(const App& app, Vec2 point, std::uint32_t layerMask = AllLayers);
};

}  // namespace engine
