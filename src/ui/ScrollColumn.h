#pragma once
// A column that scrolls, for a list that may be longer than the room its screen gives it: a
// clipping viewport (drawing and taps stop at its edges) holding a content column that grows with
// its rows and moves up and down as the user drags. The viewport is sized like any other child of
// a row or column (ExpandBoth to take the room left over); rows go into the content column.
//
//   engine::Node& rows = ui::ScrollColumn(page, "Devices", "ClientsContainer", {ui::Gap::Tiny});
//   ui::ExpandBoth(*rows.Parent());

#include <string>

#include "ui/Containers.h"

namespace engine {
class Node;
}

namespace ui {

// Adds the viewport `name` to `parent` and returns its content column `contentName`, as wide as
// the viewport and as tall as its rows. The viewport asks for no size of its own: give it one.
engine::Node& ScrollColumn(engine::Node& parent, std::string name, std::string contentName, Box box = {});

}  // namespace ui
