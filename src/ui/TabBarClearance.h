#pragma once
// Tab screens fill the whole display and the base screen's tab bar is drawn over their lower
// edge. What scrolls on a tab screen must still be reachable above the bar: ClearTabBar gives a
// scroll list's content (or any column) the bar's height as extra room at its bottom, so its last
// row can be scrolled out from under the bar. Every tab screen uses this one rule instead of
// leaving a gap of its own.
//
//   ui::ScrollList list = ui::ScrollList::Make(page, "Scroll", "Content", ui::ScrollList::Vertical, box);
//   ui::ClearTabBar(list.Content);

namespace engine {
class Node;
}

namespace ui {

// Adds the tab bar's height to the bottom padding of `column`'s box (the column must be a kit
// column or a scroll list's content).
void ClearTabBar(engine::Node& column);

}  // namespace ui
