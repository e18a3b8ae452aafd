#pragma once
// A slider in the dark screens' look: a track, the filled part up to the value and a round
// handle that shows where it stands, `thickness` units high. Children `Fill` and `Handle`.

#include "engine/Math.h"

namespace engine {
class Node;
class Slider;
}  // namespace engine

namespace ui {

// Makes `node` (placed by its parent) the slider.
engine::Slider& TimelineSlider(engine::Node& node, float thickness, engine::Color fill);

}  // namespace ui
