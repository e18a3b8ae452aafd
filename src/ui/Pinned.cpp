/*
 * Takes one node out of its parent's layout, then places it by hand.
 */
#include "ui/Pinned.h"

#include "engine/LayoutElement.h"
#include "engine/Node.h"

namespace ui {

engine::Node& Pinned(engine::Node& node, engine::Vec2 anchor, engine::Vec2 pivot, engine::Vec2 offset, engine::Vec2 size) {
    auto* element = node.GetComponent<engine::LayoutElement>();
    if (!element) element = &node.AddComponent<engine::LayoutElement>();
    element->SetIgnoreLayout(true);
    // Both anchors are one point, so the node keeps its size when the parent's changes.
    node.SetAnchors(anchor, anchor);
    node.SetPivot(pivot);
    node.SetPosition(offset);
    node.SetSize(size);
    return node;
}

}  // namespace ui
