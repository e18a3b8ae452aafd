#pragma once
// Ray casts and point queries against the enabled 2D colliders of active nodes in the app's live
// scenes, in world coordinates (display pixels for nodes under a canvas).

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/Math.h"
#include "engine/Vec2d.h"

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

// A hit of RaycastAllIn, in the coordinates of the node the ray was given in, in double precision.
struct PreciseRaycastHit2D {
    Collider2D* collider = nullptr;
    Vec2d point;
    Vec2d normal;  // unit surface normal facing the ray
    double distance = 0;
    Node* GetNode() const;
};

constexpr std::uint32_t AllLayers = 0xFFFFFFFFu;

class Physics2D {
public:
    // Every hit along the ray, nearest first.
    static std::vector<RaycastHit2D> RaycastAll(const App& app, Vec2 origin, Vec2 direction,
                                                float distance = std::numeric_limits<float>::infinity(),
                                                std::uint32_t layerMask = AllLayers);
    // Every hit along a ray given in the own coordinates of `space` (a node that holds a 2D world,
    // such as the puzzle's), nearest first and, at equal distances, in tree order. Computed in
    // double precision: colliders below `space` are reached through their local transforms alone,
    // so a scene whose nodes sit at whole positions gives exact hits however the canvas is scaled.
    static std::vector<PreciseRaycastHit2D> RaycastAllIn(const App& app, const Node& space, Vec2d origin,
                                                        Vec2d direction,
                                                        double distance = std::numeric_limits<double>::infinity(),
                                                        std::uint32_t layerMask = AllLayers);
    // A point given in `node`'s own coordinates, in `space`'s, in double precision (the same
    // composition of local transforms RaycastAllIn uses).
    static Vec2d PointIn(const Node& space, const Node& node, Vec2d local = {});
    // The mirror image of `direction` off a surface with the unit normal `normal`: d - 2 (d.n) n.
    static Vec2d Reflect(Vec2d direction, Vec2d normal) { return direction - normal * (2 * direction.Dot(normal)); }
    // The colliders containing the point, in tree order.
    static std::vector<Collider2D*> OverlapPointAll(const App& app, Vec2 point, std::uint32_t layerMask = AllLayers);
    // The first of OverlapPointAll, or null.
    static Collider2D* OverlapPoint(const App& app, Vec2 point, std::uint32_t layerMask = AllLayers);
};

}  // namespace engine
