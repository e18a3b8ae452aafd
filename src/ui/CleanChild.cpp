/*
 * Empties the tail of a container by destroying the child at the start index until none is left
 * there, since later children move down into its place.
 */
#include "ui/CleanChild.h"

#include "engine/Assert.h"
#include "engine/Node.h"

namespace ui {

void CleanChild(engine::Node& container, const std::function<void(engine::Node*)>& destroy, int startIndex) {
    // A negative index counts as 0.
    const std::size_t start = startIndex > 0 ? static_cast<std::size_t>(startIndex) : 0;
    while (container.ChildCount() > start) {
        const std::size_t before = container.ChildCount();
        destroy(container.Child(start));
        ENGINE_ASSERT(container.ChildCount() < before,
                      "CleanChild: the destroy operation must remove the child at once; pass engine::DestroyImmediate");
    }
}

}  // namespace ui
