/*
 * Answers ray and point queries by walking the node trees of the app's scenes afresh on each call,
 * so no collider list is kept between queries. Each query gathers the enabled colliders on active
 * nodes whose layer is in the mask, then asks each collider in turn. The float ray query works in
 * world coordinates, while the precise one works in the coordinates of a chosen node and carries
 * the ray into each collider's own coordinates and the hit back. Ray hits come back nearest first,
 * point hits in tree order.
 */
#include "engine/Physics2D.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Collider2D.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {
namespace {

// Appends in depth-first order, parents before children. An inactive node cuts off its whole
// subtree, but a node whose layer is masked out is only skipped itself and its children are still
// visited.
void Collect(const Node& node, std::uint32_t layerMask, std::vector<Collider2D*>& out) {
    if (!node.ActiveInHierarchy()) return;
    // The range test must come before the shift, because shifting by a negative count or by 32 is
    // undefined. Layer 3 tests mask bit 8.
    const bool layerOk = node.Layer() >= 0 && node.Layer() < 32 && (layerMask & (1u << node.Layer()));
    if (layerOk) {
        for (const auto& c : node.Components()) {
            if ((c->Kinds() & ComponentKind::Collider) && c->Enabled()) out.push_back(static_cast<Collider2D*>(c.get()));
        }
    }
    for (const auto& child : node.Children()) Collect(*child, layerMask, out);
}

std::vector<Collider2D*> AllColliders(const App& app, std::uint32_t layerMask) {
    std::vector<Collider2D*> out;
    for (const Scene* scene : app.Scenes().AllScenes()) {
        for (const auto& root : scene->RootNodes()) Collect(*root, layerMask, out);
    }
    return out;
}

// An affine map in double precision: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct AffineD {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static AffineD From(const Affine2D& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }
    // The right operand applies first: (A * B).Apply(p) equals A.Apply(B.Apply(p)).
    AffineD operator*(const AffineD& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    double Determinant() const { return a * d - b * c; }
    // Divides by the determinant, so callers must rule out a collapsed map first.
    AffineD Inverse() const {
        const double det = Determinant();
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    Vec2d Apply(Vec2d p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2d ApplyVector(Vec2d v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
};

// The map from `node`'s coordinates into `space`'s: through the local transforms when `node` lies
// below `space`, else through display pixels.
// A node's own transform in double precision: its translation as the node computes it, its turn
// and scale from the node's own numbers (a float cosine would put turned rays off by 1e-7).
AffineD LocalTransformD(const Node& node) {
    const Affine2D m = node.LocalTransform();
    const double rad = static_cast<double>(node.Rotation()) * 3.14159265358979323846 / 180.0;
    double cs = std::cos(rad), sn = std::sin(rad);
    if (node.Rotation() == 0) {
        cs = 1;
        sn = 0;
    }
    const double sx = node.Scale().x, sy = node.Scale().y;
    // The sine signs suit a y axis that points down: at 90 degrees and scale 1, local (1, 0) maps
    // to (0, -1), which is up on screen.
    return {cs * sx, -sn * sx, sn * sy, cs * sy, m.tx, m.ty};
}

AffineD NodeToSpace(const Node& node, const Node& space) {
    AffineD m;
    for (const Node* n = &node; n; n = n->Parent()) {
        if (n == &space) return m;
        // Each ancestor multiplies on the left, so a point passes through the node's own transform
        // first and the outermost one last. When node and space are the same, the result is the
        // identity.
        m = LocalTransformD(*n) * m;
    }
    return AffineD::From(space.LocalToWorld()).Inverse() * AffineD::From(node.LocalToWorld());
}

}  // namespace

Node* RaycastHit2D::GetNode() const { return collider ? &collider->GetNode() : nullptr; }

std::vector<RaycastHit2D> Physics2D::RaycastAll(const App& app, Vec2 origin, Vec2 direction, float distance,
                                                std::uint32_t layerMask) {
    std::vector<RaycastHit2D> hits;
    const Vec2 unit = direction.Normalized();
    // A zero direction has no ray to follow, so it hits nothing.
    if (unit == Vec2{}) return hits;
    for (Collider2D* collider : AllColliders(app, layerMask)) {
        if (auto hit = collider->Raycast(origin, unit, distance)) hits.push_back(*hit);
    }
    // The stable sort leaves hits at equal distance in tree order.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
    return hits;
}

Vec2d Physics2D::PointIn(const Node& space, const Node& node, Vec2d local) {
    return NodeToSpace(node, space).Apply(local);
}

Node* PreciseRaycastHit2D::GetNode() const { return collider ? &collider->GetNode() : nullptr; }

std::vector<PreciseRaycastHit2D> Physics2D::RaycastAllIn(const App& app, const Node& space, Vec2d origin,
                                                         Vec2d direction, double distance, std::uint32_t layerMask) {
    std::vector<PreciseRaycastHit2D> hits;
    const double length = direction.Length();
    // Written as a negated comparison so that a NaN length is rejected too.
    if (!(length > 1e-12)) return hits;
    const Vec2d unit = direction / length;
    if (std::fabs(AffineD::From(space.LocalToWorld()).Determinant()) < 1e-24) return hits;
    for (Collider2D* collider : AllColliders(app, layerMask)) {
        const AffineD toSpace = NodeToSpace(collider->GetNode(), space);
        // A collider scaled to zero on an axis, such as (0, 1), has determinant 0 and no inverse,
        // so it is passed over.
        if (std::fabs(toSpace.Determinant()) < 1e-24) continue;
        const AffineD toLocal = toSpace.Inverse();
        // The affine map keeps the ray parameter, which is the distance along the unit direction.
        auto hit = collider->RaycastPrecise(toLocal.Apply(origin), toLocal.ApplyVector(unit), distance);
        if (!hit) continue;
        PreciseRaycastHit2D result;
        result.collider = collider;
        result.distance = hit->t;
        result.point = origin + unit * hit->t;
        // Normals go back with the inverse transpose.
        Vec2d normal{toLocal.a * hit->normal.x + toLocal.b * hit->normal.y,
                     toLocal.c * hit->normal.x + toLocal.d * hit->normal.y};
        normal = normal.Normalized();
        // The normal is turned to face against the ray, whichever side was struck or mirrored.
        if (normal.Dot(unit) > 0) normal = -normal;
        result.normal = normal;
        hits.push_back(result);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
    return hits;
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(const App& app, Vec2 point, std::uint32_t layerMask) {
    std::vector<Collider2D*> out;
    for (Collider2D* collider : AllColliders(app, layerMask)) {
        if (collider->OverlapPoint(point)) out.push_back(collider);
    }
    return out;
}

Collider2D* Physics2D::OverlapPoint(const App& app, Vec2 point, std::uint32_t layerMask) {
    auto all = OverlapPointAll(app, point, layerMask);
    // With several colliders under the point, the first in tree order wins.
    return all.empty() ? nullptr : all.front();
}

}  // namespace engine
