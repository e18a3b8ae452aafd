/*
 * Builds the node trees that screens are laid out with; builders add a node and return it for
 * further nesting. Boxes keep spacing and alignment in a layout group, while the sizing calls
 * store a child's wishes in its layout element for the parent's group to use. Layers such as full
 * rects and edge bars opt out of that through the ignore flag and are placed by their anchors
 * instead.
 */
#include "ui/Containers.h"

#include <utility>

#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "ui/Theme.h"

namespace ui {

namespace {

// Reuses the node's layout element so that sizing calls combine on one component: Fixed followed
// by ExpandWidth keeps the preferred size and adds a flexible width.
engine::LayoutElement& ElementOf(engine::Node& node) {
    if (auto* element = node.GetComponent<engine::LayoutElement>()) return *element;
    return node.AddComponent<engine::LayoutElement>();
}

}  // namespace

engine::Node& ScreenCanvas(engine::Scene& scene, std::string name) {
    engine::Node& root = scene.CreateRoot(std::move(name));
    root.AddComponent<engine::Canvas>();
    root.AddComponent<engine::CanvasScaler>().SetReferenceResolution({Size::ReferenceWidth, Size::ReferenceHeight});
    return root;
}

// A second call on the same node reuses its group and overwrites the settings, so a row can become
// a column.
engine::HVLayoutGroup& MakeBox(engine::Node& node, bool vertical, Box box) {
    auto* group = node.GetComponent<engine::HVLayoutGroup>();
    if (!group) group = &node.AddComponent<engine::HVLayoutGroup>();
    group->SetIsVertical(vertical);
    group->SetSpacing(box.Spacing);
    group->SetPadding(box.Padding);
    group->SetChildAlignment(box.Align);
    // The box sizes its children from what they ask for; only expanding children share the rest.
    group->SetChildControlWidth(true);
    group->SetChildControlHeight(true);
    group->SetChildForceExpandWidth(false);
    group->SetChildForceExpandHeight(false);
    return *group;
}

engine::Node& Column(engine::Node& parent, std::string name, Box box) {
    engine::Node& node = parent.AddChild(std::move(name));
    MakeBox(node, true, box);
    return node;
}

engine::Node& Row(engine::Node& parent, std::string name, Box box) {
    engine::Node& node = parent.AddChild(std::move(name));
    MakeBox(node, false, box);
    return node;
}

engine::Node& Spacer(engine::Node& parent, std::string name, float weight) {
    engine::Node& node = parent.AddChild(std::move(name));
    auto& element = ElementOf(node);
    element.SetMinWidth(0);
    element.SetMinHeight(0);
    // Asking for nothing itself, the spacer gets its length only from its flexible share.
    element.SetPreferredSize(0, 0);
    // Only along its box's axis: a spacer in a row must not make the row stretch up and down
    // (flexible sizes add up through nested boxes), nor one in a column make it stretch across.
    const auto* box = parent.GetComponent<engine::HVLayoutGroup>();
    // In a column, weight 1 gives flexible width 0 and height 1; under a parent without a box both
    // axes get the weight. The direction is read once, so the parent must be made a box first.
    element.SetFlexibleWidth(box && box->IsVertical() ? 0 : weight);
    element.SetFlexibleHeight(box && !box->IsVertical() ? 0 : weight);
    return node;
}

engine::LayoutElement& Fixed(engine::Node& node, float width, float height) {
    auto& element = ElementOf(node);
    element.SetPreferredSize(width, height);
    element.SetMinWidth(width);
    element.SetMinHeight(height);
    const engine::Vec2 current = node.RectSize();
    // A negative axis keeps the present extent: with unstretched anchors, Fixed(node, -1, 32)
    // turns a 100 by 20 rect into 100 by 32.
    node.SetSize({width >= 0 ? width : current.x, height >= 0 ? height : current.y});
    return element;
}

engine::LayoutElement& ExpandWidth(engine::Node& node, float weight) {
    auto& element = ElementOf(node);
    element.SetFlexibleWidth(weight);
    return element;
}

engine::LayoutElement& ExpandHeight(engine::Node& node, float weight) {
    auto& element = ElementOf(node);
    element.SetFlexibleHeight(weight);
    return element;
}

engine::LayoutElement& ExpandBoth(engine::Node& node, float weight) {
    auto& element = ElementOf(node);
    element.SetFlexibleWidth(weight);
    element.SetFlexibleHeight(weight);
    return element;
}

engine::Node& FullRect(engine::Node& parent, std::string name, float left, float top, float right, float bottom) {
    engine::Node& node = parent.AddChild(std::move(name));
    node.StretchToParent(left, top, right, bottom);
    // Without the flag, a box on the parent would place this child in its run and undo the
    // stretch.
    ElementOf(node).SetIgnoreLayout(true);
    return node;
}

engine::Node& Panel(engine::Node& parent, std::string name, engine::Color color) {
    engine::Node& node = FullRect(parent, std::move(name));
    node.AddComponent<engine::Image>().SetColor(color);
    return node;
}

engine::Node& Overlay(engine::Node& parent, std::string name, engine::Color shade) {
    engine::Node& node = Panel(parent, std::move(name), shade);
    // A raycast target that nothing handles still stops the tap from reaching what lies beneath.
    node.Get<engine::Image>().SetRaycastTarget(true);
    return node;
}

engine::Node& EdgeBar(engine::Node& parent, std::string name, float height, engine::Color background, bool atBottom) {
    engine::Node& bar = parent.AddChild(std::move(name));
    // y counts downwards: anchors at 0 are the parent's top edge.
    const float y = atBottom ? 1.0f : 0.0f;
    bar.SetAnchors({0, y}, {1, y});
    // The pivot shares the anchors' edge, so the height extends into the parent: down from the
    // top, or up from the bottom.
    bar.SetPivot({0.5f, y});
    bar.SetPosition({0, 0});
    // The anchors already span the parent's width, so 0 adds nothing to it.
    bar.SetSize({0, height});
    ElementOf(bar).SetIgnoreLayout(true);
    bar.AddComponent<engine::Image>().SetColor(background);
    return bar;
}

}  // namespace ui
