#pragma once
// The kit's check box: a small square that a tap ticks and unticks, inside a full touch target,
// for consent lines such as the sign-in screen's agreement. Children `Box` (the empty square) and
// `Checkmark` (the filled square with its tick, shown while the box is ticked).

#include <string>

#include "ui/Theme.h"

namespace engine {
class Node;
class Toggle;
}  // namespace engine

namespace ui {

// Starts unticked. `color` fills the ticked square; the tick is white on it.
engine::Toggle& CheckBox(engine::Node& parent, std::string name, engine::Color color = Light::Selected);

}  // namespace ui
