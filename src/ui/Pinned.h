#pragma once
// A child that its parent's row or column leaves out and that sits at a fixed place relative to a
// corner or edge of the parent, also outside the parent's rect: a control that belongs to a row
// (and is found under it) but is shown on a line of its own above or below that row.

#include "engine/Math.h"

namespace engine {
class Node;
}

namespace ui {

// `anchor` and `pivot` are fractions of the parent's and the node's rect (0, 0 top left);
// `offset` moves the node from the anchor in units (y down); the node takes `size`.
engine::Node& Pinned(engine::Node& node, engine::Vec2 anchor, engine::Vec2 pivot, engine::Vec2 offset, engine::Vec2 size);

}  // namespace ui
