#pragma once
// The kit's containers, as in Godot's editor panels: columns and rows that place their children
// one after another, spacers that take the room left over, and sizing flags on any child (a fixed
// size, or expand and fill along an axis). Screens are built from these, never from computed
// coordinates. Also the layers that sit outside any row or column: a full-rect child, an overlay
// that takes every tap beneath it, and the screen's canvas.

#include <string>

#include "engine/HVLayoutGroup.h"
#include "engine/Math.h"
#include "engine/Text.h"

namespace engine {
class LayoutElement;
class Node;
class Scene;
}  // namespace engine

namespace ui {

// How a column or row places its children.
struct Box {
    float Spacing = 0;
    engine::Padding Padding{};
    // Where the run of children sits when they do not fill the box.
    engine::TextAlignment Align = engine::TextAlignment::UpperLeft;
};

// A top-level root (named "Canvas" unless told) filling the display, scaled so that the shorter
// side is 375 units.
engine::Node& ScreenCanvas(engine::Scene& scene, std::string name = "Canvas");

// A vertical box: children top to bottom, each as tall as it asks (Fixed, its text, its own box)
// unless it expands; each as wide as it asks unless it fills across (ExpandWidth).
engine::Node& Column(engine::Node& parent, std::string name, Box box = {});
// A horizontal box: children left to right, the same rules turned by a quarter.
engine::Node& Row(engine::Node& parent, std::string name, Box box = {});
// Turns an existing node into a column or row (for a node another builder made).
engine::HVLayoutGroup& MakeBox(engine::Node& node, bool vertical, Box box = {});

// Takes the room its row or column leaves over (shared with other spacers and expanding
// children by their weights), along the box's axis only: the box does not grow across for it.
engine::Node& Spacer(engine::Node& parent, std::string name = "Spacer", float weight = 1);

// Sizing flags for a child of a row or column. Fixed asks for exactly this size (a negative axis
// is left to the content); the node's own rect takes it too, for nodes outside a box.
engine::LayoutElement& Fixed(engine::Node& node, float width, float height);
// Along that axis the child takes a share of the room left over (weight), and fills across.
engine::LayoutElement& ExpandWidth(engine::Node& node, float weight = 1);
engine::LayoutElement& ExpandHeight(engine::Node& node, float weight = 1);
engine::LayoutElement& ExpandBoth(engine::Node& node, float weight = 1);

// A child that covers its parent (inset by the given margins) and that the parent's box leaves
// where it is: a background, a picture, a caption over a button.
engine::Node& FullRect(engine::Node& parent, std::string name, float left = 0, float top = 0, float right = 0,
                       float bottom = 0);
// A FullRect with a plain colour.
engine::Node& Panel(engine::Node& parent, std::string name, engine::Color color);
// A FullRect shade that takes every tap on what lies beneath (a modal panel's backdrop).
engine::Node& Overlay(engine::Node& parent, std::string name, engine::Color shade);

// A bar across the top (`height` high, or across the bottom with `atBottom`), outside any box,
// with a background colour: for control bars over pictures and videos.
engine::Node& EdgeBar(engine::Node& parent, std::string name, float height, engine::Color background,
                      bool atBottom = false);

}  // namespace ui
