#include "puzzle/PuzzleViewport.h"

#include <algorithm>

#include "engine/Node.h"

namespace puzzle {

void PuzzleViewport::Update() { Fit(); }

void PuzzleViewport::Fit() {
    engine::Node* world = World.Get();
    engine::Node* area = PlayArea.Get();
    if (!world || !area || !world->Parent()) return;
    const engine::Node& parent = *world->Parent();
    // The area's centre and size in the world's parent's units.
    const engine::Affine2D toParent = parent.WorldToLocal() * area->LocalToWorld();
    const engine::Rect rect = area->LocalRect();
    const engine::Vec2 centre = toParent.Apply(rect.Center());
    const engine::Vec2 size = toParent.ApplyVector({rect.width, rect.height});
    if (WorldSize.x <= 0 || WorldSize.y <= 0) return;
    const float scale = std::min(std::fabs(size.x) / WorldSize.x, std::fabs(size.y) / WorldSize.y);
    if (!(scale > 0)) return;
    // The world node is anchored at its parent's centre with no size of its own.
    const engine::Rect parentRect = parent.LocalRect();
    world->SetPosition(centre - parentRect.Center());
    world->SetScale({scale, scale});
}

}  // namespace puzzle
