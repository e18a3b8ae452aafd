#pragma once
// A small round marker at the top-right corner of an icon (a new-message dot): it sits outside
// any row or column, follows the icon wherever its parent is laid out, and takes no taps.

#include <string>

#include "engine/Math.h"
#include "ui/Theme.h"

namespace engine {
class Node;
}

namespace ui {

// `iconTop`: how far below the parent's top edge the icon's glyph box starts; the icon is centred
// across the parent and FontSize::Icon wide.
engine::Node& Badge(engine::Node& parent, std::string name, engine::Color color, float iconTop, float diameter = 8);

}  // namespace ui
