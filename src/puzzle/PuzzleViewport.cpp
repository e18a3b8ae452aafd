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
    // An upright world in a wide area (a turned display) is turned with it, so that it keeps
    // filling the area instead of shrinking to a strip in the middle.
    const float width = std::fabs(size.x), height = std::fabs(size.y);
    const bool turn = (width > height) != (WorldSize.x > WorldSize.y);
    const engine::Vec2 box = turn ? engine::Vec2{WorldSize.y, WorldSize.x} : WorldSize;
    const float scale = std::min(width / box.x, height / box.y);
    if (!(scale > 0)) return;
    // The world node is anchored at its parent's centre with no size of its own.
    const engine::Rect parentRect = parent.LocalRect();
    world->SetPosition(centre - parentRect.Center());
    world->SetRotation(turn ? 90.0f : 0.0f);
    world->SetScale({scale, scale});
}

}  // namespace puzzle
