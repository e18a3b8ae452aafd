/*
 * Checks how textual node paths are parsed and matched against a small tree of nodes. A path is
 * parsed first, then matched against a list of root nodes, and the paths of the nodes found are
 * compared as text. Malformed text must already fail at parsing, while a well-formed path that
 * fits no node gives an empty result.
 */
#include <gtest/gtest.h>

#include "app/NodePath.h"
#include "engine/Node.h"

namespace {

// Canvas
//   Tabs
//     Home
//     Profile
//   Panel (inactive)
//     Layout
//       A
//       Label
//       B
//         Label
engine::Node* Build(std::unique_ptr<engine::Node>& root) {
    // The caller's pointer owns the whole tree; the returned raw pointer is valid only while that
    // lives.
    root = std::make_unique<engine::Node>("Canvas");
    engine::Node& tabs = root->AddChild("Tabs");
    tabs.AddChild("Home");
    tabs.AddChild("Profile");
    engine::Node& panel = root->AddChild("Panel");
    engine::Node& layout = panel.AddChild("Layout");
    layout.AddChild("A");
    layout.AddChild("Label");
    layout.AddChild("B").AddChild("Label");
    // Matches expected below Panel therefore also show that inactive nodes are found.
    panel.SetActive(false);
    return root.get();
}

std::vector<std::string> Paths(const std::string& text, engine::Node* root) {
    auto path = app::NodePath::Parse(text);
    // Without this check a parse failure would pass as "no match" where an empty list is expected.
    EXPECT_TRUE(path.Ok()) << path.Error();
    std::vector<std::string> out;
    if (!path.Ok()) return out;
    for (auto* n : path.Value().Matches({root})) out.push_back(n->Path());
    return out;
}

TEST(NodePath, MatchesNamesAnyDepthAndChildIndices) {
    std::unique_ptr<engine::Node> owner;
    engine::Node* root = Build(owner);
    using V = std::vector<std::string>;
    EXPECT_EQ(Paths("S/Canvas/Tabs/Profile", root), (V{"Canvas/Tabs/Profile"}));
    EXPECT_EQ(Paths("S/Canvas/Tabs/#0", root), (V{"Canvas/Tabs/Home"}));
    // Indices count from zero among siblings: Canvas, its second child Panel, Layout, then its
    // third child B.
    EXPECT_EQ(Paths("S/#0/#1/#0/#2", root), (V{"Canvas/Panel/Layout/B"}));
    // The vectors compare in order, so the shallower Label must come first.
    EXPECT_EQ(Paths("S/Canvas/**/Label", root), (V{"Canvas/Panel/Layout/Label", "Canvas/Panel/Layout/B/Label"}));
    EXPECT_EQ(Paths("S/**/Layout/#1", root), (V{"Canvas/Panel/Layout/Label"}));
    EXPECT_EQ(Paths("S/Canvas/**/Tabs/Home", root), (V{"Canvas/Tabs/Home"}));  // ** may be empty
    EXPECT_EQ(Paths("S/Canvas/*/Home", root), (V{"Canvas/Tabs/Home"}));
    EXPECT_EQ(Paths("S/Canvas/Tabs/Nope", root), V{});
    EXPECT_EQ(Paths("S/Canvas/Tabs/#5", root), V{});
    EXPECT_EQ(Paths("S/Tabs", root), V{});  // paths start at the scene's top level
}

TEST(NodePath, RejectsMalformedPaths) {
    for (const char* bad : {"Scene", "/Canvas", "S//Canvas", "S/Canvas/#x", "S/Canvas/#-1", "S/Canvas/**"}) {
        EXPECT_FALSE(app::NodePath::Parse(bad).Ok()) << bad;
    }
    auto ok = app::NodePath::Parse("DelayCamera/**/LayoutContainer/#2");
    ASSERT_TRUE(ok.Ok());
    EXPECT_EQ(ok.Value().SceneName(), "DelayCamera");
}

}  // namespace
