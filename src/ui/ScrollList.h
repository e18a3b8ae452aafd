#pragma once
// A list that scrolls inside a clipping viewport, for the kit's rows and columns: the viewport is
// an ordinary child of its box (give it Fixed or Expand flags like any other), and the content
// inside it is itself a column (or row) that grows with its children along the scrolling axis and
// fills the viewport across it. Children go into Content.
//
//   ui::ScrollList list = ui::ScrollList::Make(body, "List", "Content", ui::ScrollList::Vertical);
//   ui::ExpandBoth(list.Viewport);

#include <string>

#include "ui/Containers.h"

namespace engine {
class Node;
class ScrollView;
}  // namespace engine

namespace ui {

struct ScrollList {
    enum Axis { Horizontal, Vertical };

    engine::Node& Viewport;
    engine::Node& Content;
    engine::ScrollView& Scroll;

    // `clip`: the viewport hides (and keeps taps off) what lies outside it. A row of cards that
    // should run on to the screen's edges leaves it off.
    static ScrollList Make(engine::Node& parent, std::string name, std::string contentName, Axis axis, Box box = {},
                           bool clip = true);
};

}  // namespace ui
