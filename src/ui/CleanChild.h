#pragma once
// Empties a container of list rows from a start index on, before the list is filled again.
// Shared by every list screen.

#include <functional>

namespace engine {
class Node;
}

namespace ui {

// While `container` has more children than `startIndex`, destroys the child at `startIndex`.
// `destroy` must remove the child at once (engine::DestroyImmediate): the loop counts the children
// again after each call, and a destroy that only schedules removal is a programming error.
void CleanChild(engine::Node& container, const std::function<void(engine::Node*)>& destroy, int startIndex);

}  // namespace ui
