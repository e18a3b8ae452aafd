/*
 * Declares a circle shape for the collider base, which calls the protected tests with the offset
 * already removed.
 */
#pragma once
// A circle collider around the node's pivot (plus offset).

#include "engine/Collider2D.h"

namespace engine {

class CircleCollider2D : public Collider2D {
public:
    float Radius() const { return _radius; }
    void SetRadius(float radius) { _radius = radius; }
    std::string TypeName() const override { return "CircleCollider2D"; }

protected:
    std::optional<LocalHit> RaycastLocal(Vec2 origin, Vec2 direction, float maxT) const override;
    bool ContainsLocal(Vec2 point) const override;
    std::optional<PreciseHit> RaycastLocalPrecise(Vec2d origin, Vec2d direction, double maxT) const override;

private:
    // In local units, so the node's scale changes the circle's size in the world.
    float _radius = 0.5f;
};

}  // namespace engine
