#pragma once
// Base of the 2D colliders used by ray casts and point queries. Shapes are given in the node's
// own coordinates (plus Offset) and follow the node's transform, rotation and scale included.

#include <optional>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Vec2d.h"

namespace engine {

struct RaycastHit2D;

class Collider2D : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::Collider;
    using KindFamily = Collider2D;
    Collider2D() { AddKind(KindBit); }
    Vec2 Offset() const { return _offset; }
    void SetOffset(Vec2 offset) { _offset = offset; }

    // The nearest crossing of the world-space ray origin + t * direction (0 <= t <= maxDistance,
    // direction normalised by the caller) with this collider's outline; a ray that starts inside a
    // solid shape hits at distance 0.
    std::optional<RaycastHit2D> Raycast(Vec2 origin, Vec2 direction, float maxDistance) const;
    // The nearest crossing in double precision of a ray given in the collider's own coordinates
    // (Offset not yet taken off), for Physics2D::RaycastAllIn: the ray parameter and the local
    // normal (not yet facing the ray). Shapes without a double-precision test use the float one.
    struct PreciseHit {
        double t;
        Vec2d normal;
    };
    std::optional<PreciseHit> RaycastPrecise(Vec2d localOrigin, Vec2d localDirection, double maxT) const {
        return RaycastLocalPrecise(localOrigin - Vec2d(_offset), localDirection, maxT);
    }
    // Whether a world point lies inside the shape (on an edge collider: within its edge radius).
    bool OverlapPoint(Vec2 worldPoint) const;

protected:
    // The same in local coordinates: the hit's distance is the ray parameter t, its normal is a
    // local normal. `localDirection` is not normalised.
    struct LocalHit {
        float t;
        Vec2 normal;
    };
    virtual std::optional<LocalHit> RaycastLocal(Vec2 origin, Vec2 direction, float maxT) const = 0;
    virtual bool ContainsLocal(Vec2 point) const = 0;
    virtual std::optional<PreciseHit> RaycastLocalPrecise(Vec2d origin, Vec2d direction, double maxT) const;

private:
    Vec2 _offset;
};

}  // namespace engine
