#pragma once
// A polyline collider (a mirror line): rays hit its segments from either side; point queries
// touch it within EdgeRadius.

#include <vector>

#include "engine/Collider2D.h"

namespace engine {

class EdgeCollider2D : public Collider2D {
public:
    const std::vector<Vec2>& Points() const { return _points; }
    void SetPoints(std::vector<Vec2> points) { _points = std::move(points); }
    // How close (in local units) a point query must come to the line to touch it.
    float EdgeRadius() const { return _edgeRadius; }
    void SetEdgeRadius(float radius) { _edgeRadius = radius > 0 ? radius : 0; }
    std::string TypeName() const override { return "EdgeCollider2D"; }

protected:
    std::optional<LocalHit> RaycastLocal(Vec2 origin, Vec2 direction, float maxT) const override;
    bool ContainsLocal(Vec2 point) const override;
    std::optional<PreciseHit> RaycastLocalPrecise(Vec2d origin, Vec2d direction, double maxT) const override;

private:
    std::vector<Vec2> _points;
    float _edgeRadius = 0.1f;
};

}  // namespace engine
