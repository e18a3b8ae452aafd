#pragma once
// A polyline collider (a mirror line): rays hit its segments from either side.

#include <vector>

#include "engine/Collider2D.h"

namespace engine {

class EdgeCollider2D : public Collider2D {
public:
    const std::vector<Vec2>& Points() const { return _points; }
    void SetPoints(std::vector<Vec2> points) { _points = std::move(points); }
    std::string TypeName() const override { return "EdgeCollider2D"; }

protected:
    std::optional<LocalHit> RaycastLocal(Vec2 origin, Vec2 direction, float maxT) const override;
    bool ContainsLocal(Vec2 point, float tolerance) const override;

private:
    std::vector<Vec2> _points;
};

}  // namespace engine
