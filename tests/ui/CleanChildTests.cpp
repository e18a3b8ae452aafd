// The kit's list helper: CleanChild empties a container from a start index on.

#include <gtest/gtest.h>

#include "engine/Node.h"
#include "ui/CleanChild.h"

namespace ui {
namespace {

TEST(CleanChild, EmptiesFromTheStartIndex) {
    engine::Node container("Container");
    for (const char* name : {"a", "b", "c", "d", "e"}) container.AddChild(name);
    CleanChild(container, [](engine::Node* child) { engine::DestroyImmediate(child); }, 2);
    ASSERT_EQ(container.ChildCount(), 2u);
    EXPECT_EQ(container.Child(0)->Name(), "a");
    EXPECT_EQ(container.Child(1)->Name(), "b");
    CleanChild(container, [](engine::Node* child) { engine::DestroyImmediate(child); }, 5);
    EXPECT_EQ(container.ChildCount(), 2u);
    CleanChild(container, [](engine::Node* child) { engine::DestroyImmediate(child); }, 0);
    EXPECT_EQ(container.ChildCount(), 0u);
}

}  // namespace
}  // namespace ui
