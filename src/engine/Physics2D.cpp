#include "engine/Physics2D.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Collider2D.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {
namespace {

void Collect(const Node& node, std::uint32_t layerMask, std::vector<Collider2D*>& out) {
    if (!node.ActiveInHierarchy()) return;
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

}  // namespace

Node* RaycastHit2D::GetNode() const { return collider ? &collider->GetNode() : nullptr; }

std::vector<RaycastHit2D> Physics2D::RaycastAll(const App& app, Vec2 origin, Vec2 direction, float distance,
                                                std::uint32_t layerMask) {
    std::vector<RaycastHit2D> hits;
    const Vec2 unit = direction.Normalized();
    if (unit == Vec2{}) return hits;
    for (Collider2D* collider : AllColliders(app, layerMask)) {
        if (auto hit = collider->Raycast(origin, unit, distance)) hits.push_back(*hit);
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
    return all.empty() ? nullptr : all.front();
}

}  // namespace engine
