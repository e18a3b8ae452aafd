/*
 * Computes node sizes and places children, one axis at a time, with axis 0 for width and 1 for
 * height. Run walks the active root nodes of each scene, sizes those with a canvas to the display
 * and hands each to LayoutSubtree, which applies a node's fitter, then its group, then descends.
 * Sizes are asked for through SizesOf and GroupSizes, which call each other down the tree and
 * store nothing, so each query reflects the nodes as they are at that moment. Width is handled
 * before height throughout, because the height of text depends on its width.
 */
#include "engine/LayoutPass.h"

#include <algorithm>
#include <vector>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/ContentSizeFitter.h"
#include "engine/HVLayoutGroup.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"

namespace engine {
namespace {

struct AxisSizes {
    float min = 0, preferred = 0, flexible = 0;
};

// Relies on the alignment values running row by row in a 3 by 3 grid. Value 5 is column 2, row 1,
// which gives 1.0 across and 0.5 down; 0 means the start edge and 1 the far edge.
float AlignFraction(TextAlignment alignment, int axis) {
    const int index = static_cast<int>(alignment);
    const int column = index % 3, row = index / 3;
    return (axis == 0 ? column : row) * 0.5f;
}

float Get(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }

// A disabled element counts as absent, so its sizes and its IgnoreLayout flag both lose their
// effect.
const LayoutElement* ElementOf(const Node& node) {
    const auto* element = node.GetComponent<LayoutElement>();
    return element && element->Enabled() ? element : nullptr;
}

const HVLayoutGroup* GroupOf(const Node& node) {
    const auto* group = node.GetComponent<HVLayoutGroup>();
    return group && group->Enabled() ? group : nullptr;
}

// Sizing and placing both filter children through this test, so a child left out of the group's
// size is also left out of its spacing and is not moved.
bool TakesPart(const Node& child) {
    if (!child.ActiveInHierarchy()) return false;
    const LayoutElement* element = ElementOf(child);
    return !(element && element->IgnoreLayout());
}

std::vector<Node*> LayoutChildren(const Node& node) {
    std::vector<Node*> out;
    out.reserve(node.ChildCount());
    for (const auto& child : node.Children()) {
        if (TakesPart(*child)) out.push_back(child.get());
    }
    return out;
}

// Declared early because GroupSizes needs it for the children while it needs GroupSizes for nested
// groups.
AxisSizes SizesOf(const Node& node, int axis);

// A group's own sizes along an axis, from its children.
AxisSizes GroupSizes(const Node& node, const HVLayoutGroup& group, int axis) {
    const Padding p = group.GetPadding();
    const float padding = axis == 0 ? p.left + p.right : p.top + p.bottom;
    // True when the group stacks along this axis: height for a vertical group, width for a
    // horizontal one.
    const bool mainAxis = (axis == 1) == group.IsVertical();
    const bool control = axis == 0 ? group.ChildControlWidth() : group.ChildControlHeight();
    AxisSizes total;
    const auto children = LayoutChildren(node);
    for (Node* child : children) {
        AxisSizes s = control ? SizesOf(*child, axis) : AxisSizes{};
        // A child whose size the group does not control counts with its current size as both
        // minimum and preferred, and with no flexible share.
        if (!control) s.min = s.preferred = Get(child->RectSize(), axis);
        if (mainAxis) {
            total.min += s.min;
            total.preferred += s.preferred;
        } else {
            // Across the stacking direction the children lie side by side, so the largest one
            // decides instead of the sum.
            total.min = std::max(total.min, s.min);
            total.preferred = std::max(total.preferred, s.preferred);
        }
        total.flexible = std::max(total.flexible, s.flexible);
    }
    // Gaps lie only between children. Three children preferring 50 each, with spacing 10 and
    // padding 5 on both ends, give 150 + 20 + 10 = 180. The size check also keeps the unsigned
    // subtraction from wrapping for an empty group.
    if (mainAxis && children.size() > 1) {
        const float spacing = group.Spacing() * static_cast<float>(children.size() - 1);
        total.min += spacing;
        total.preferred += spacing;
    }
    total.min += padding;
    total.preferred += padding;
    return total;
}

AxisSizes SizesOf(const Node& node, int axis) {
    // All three values start at zero and stay there for a node with no enabled group, no text and
    // no enabled element.
    AxisSizes s;
    bool havePreferred = false;
    if (const HVLayoutGroup* group = GroupOf(node)) {
        s = GroupSizes(node, *group, axis);
        havePreferred = true;
    } else if (const auto* text = node.GetComponent<Text>()) {
        if (App* app = node.GetApp()) {
            // Height is measured at the node's current width less both side margins, so the width
            // has to be settled before axis 1 is asked for. The margins are added back to the
            // result below.
            const Vec2 measured = axis == 0 ? app->MeasureText(*text, 0)
                                            : app->MeasureText(*text, std::max(0.0f, node.RectSize().x - 2 * text->MarginX()));
            s.preferred = Get(measured, axis) + 2 * (axis == 0 ? text->MarginX() : text->MarginY());
            havePreferred = true;
        }
    }
    if (const LayoutElement* element = ElementOf(node)) {
        const float min = axis == 0 ? element->MinWidth() : element->MinHeight();
        const float preferred = axis == 0 ? element->PreferredWidth() : element->PreferredHeight();
        const float flexible = axis == 0 ? element->FlexibleWidth() : element->FlexibleHeight();
        // The element overrides value by value: only those that are zero or more replace what the
        // group or text gave, so an explicit 0 counts as set.
        if (min >= 0) s.min = min;
        if (preferred >= 0) {
            s.preferred = preferred;
            havePreferred = true;
        }
        if (flexible >= 0) s.flexible = flexible;
    }
    (void)havePreferred;
    // Keeps preferred at or above min, which the clamp in ApplyGroup depends on. A minimum of 80
    // with a preferred size of 50 yields 80 for both.
    s.preferred = std::max(s.preferred, s.min);
    return s;
}

// Places one child's rect (top-left corner and size in the parent's rect, from its top-left).
void PlaceAlong(Node& child, int axis, float start, float size, bool setSize) {
    // Both anchors on this axis move to the parent's start edge, so that the size is no longer
    // relative to the parent and the position counts from that edge. The other axis keeps its
    // anchors.
    Vec2 anchorMin = child.AnchorMin(), anchorMax = child.AnchorMax();
    if (axis == 0) {
        anchorMin.x = anchorMax.x = 0;
    } else {
        anchorMin.y = anchorMax.y = 0;
    }
    child.SetAnchors(anchorMin, anchorMax);
    Vec2 sizeNow = child.Size();
    if (setSize) {
        if (axis == 0) sizeNow.x = size; else sizeNow.y = size;
        child.SetSize(sizeNow);
    }
    // Read only after the anchors and size are set, since both change the resulting extent.
    const float extent = Get(child.RectSize(), axis);
    Vec2 position = child.Position();
    const float pivot = Get(child.Pivot(), axis);
    // Position refers to the pivot, not the corner: a start of 10, an extent of 40 and a pivot of
    // 0.5 give 30.
    if (axis == 0) position.x = start + pivot * extent; else position.y = start + pivot * extent;
    child.SetPosition(position);
}

void ApplyGroup(Node& node, const HVLayoutGroup& group) {
    const auto children = LayoutChildren(node);
    if (children.empty()) return;
    const Padding p = group.GetPadding();
    const Vec2 size = node.RectSize();
    // The width round places the children first, so controlled text children are already at their
    // new width when the height round measures them.
    for (int axis = 0; axis < 2; ++axis) {
        const bool mainAxis = (axis == 1) == group.IsVertical();
        const bool control = axis == 0 ? group.ChildControlWidth() : group.ChildControlHeight();
        const bool expand = axis == 0 ? group.ChildForceExpandWidth() : group.ChildForceExpandHeight();
        const float padStart = axis == 0 ? p.left : p.top;
        const float padEnd = axis == 0 ? p.right : p.bottom;
        const float inner = Get(size, axis) - padStart - padEnd;
        const float align = AlignFraction(group.ChildAlignment(), axis);

        std::vector<AxisSizes> sizes;
        sizes.reserve(children.size());
        for (Node* child : children) {
            AxisSizes s;
            if (control) {
                s = SizesOf(*child, axis);
            } else {
                s.min = s.preferred = Get(child->RectSize(), axis);
            }
            // Force expand gives each child at least one flexible share, so spare space is divided
            // even when no child asks for it.
            if (expand) s.flexible = std::max(s.flexible, 1.0f);
            sizes.push_back(s);
        }

        if (!mainAxis) {
            for (std::size_t i = 0; i < children.size(); ++i) {
                const AxisSizes& s = sizes[i];
                // A flexible child may fill the inner size, another stops at its preferred size.
                // With inner 100, minimum 20 and preferred 60, the result is 100 or 60. When inner
                // is below the minimum, the minimum wins and the child overflows.
                const float required = std::clamp(inner, s.min, s.flexible > 0 ? std::max(inner, s.min) : s.preferred);
                const float start = padStart + (inner - required) * align;
                if (control) {
                    PlaceAlong(*children[i], axis, start, required, true);
                } else {
                    const float own = Get(children[i]->RectSize(), axis);
                    // The child keeps its own size and is aligned inside the slot it would have
                    // been given.
                    PlaceAlong(*children[i], axis, start + (required - own) * align, own, false);
                }
            }
            continue;
        }

        const float spacing = group.Spacing() * static_cast<float>(children.size() - 1);
        float totalMin = spacing, totalPreferred = spacing, totalFlexible = 0;
        for (const AxisSizes& s : sizes) {
            totalMin += s.min;
            totalPreferred += s.preferred;
            totalFlexible += s.flexible;
        }
        float lerp = 0;
        // Shows how far the children can grow from minimum to preferred. With an inner size of
        // 100, a total minimum of 60 and a total preferred of 140, the factor is 0.5, so each
        // child gets half of its own difference. Below the total minimum it is 0 and the row runs
        // past the end. Equal totals are kept out of the division.
        if (totalPreferred != totalMin) lerp = std::clamp((inner - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
        else if (inner >= totalPreferred) lerp = 1;
        float flexMultiplier = 0;
        // Space beyond the preferred total is split by flexible share: inner 200, preferred 140
        // and 3 shares give 20 per share, so a child with 2 shares gains 40.
        if (inner > totalPreferred && totalFlexible > 0) flexMultiplier = (inner - totalPreferred) / totalFlexible;
        float position = padStart;
        // With no flexible child the leftover stays unused by the slots, so the whole row is
        // shifted by the alignment instead.
        if (totalFlexible == 0 && totalPreferred < inner) position += (inner - totalPreferred) * align;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const AxisSizes& s = sizes[i];
            const float slot = s.min + (s.preferred - s.min) * lerp + s.flexible * flexMultiplier;
            if (control) {
                PlaceAlong(*children[i], axis, position, slot, true);
            } else {
                const float own = Get(children[i]->RectSize(), axis);
                PlaceAlong(*children[i], axis, position + (slot - own) * align, own, false);
            }
            position += slot + group.Spacing();
        }
    }
}

void ApplyFitter(Node& node, const ContentSizeFitter& fitter) {
    if (fitter.HorizontalFit() != FitMode::Unconstrained) {
        const AxisSizes s = SizesOf(node, 0);
        node.SetWidth(fitter.HorizontalFit() == FitMode::MinSize ? s.min : s.preferred);
    }
    // Comes after the width is set, because a text's preferred height is measured at the node's
    // new width.
    if (fitter.VerticalFit() != FitMode::Unconstrained) {
        const AxisSizes s = SizesOf(node, 1);
        node.SetHeight(fitter.VerticalFit() == FitMode::MinSize ? s.min : s.preferred);
    }
}

void LayoutSubtree(Node& node) {
    if (!node.ActiveInHierarchy()) return;
    bool hasLayout = false;
    // The combined kind mask spares nodes with neither a fitter nor a group the walk over their
    // components.
    if (node.ComponentKinds() & (ComponentKind::ContentSizeFitter | ComponentKind::LayoutGroup)) {
        for (const auto& c : node.Components()) {
            if (!c->Enabled()) continue;
            if (c->Kinds() & ComponentKind::ContentSizeFitter) {
                ApplyFitter(node, *static_cast<ContentSizeFitter*>(c.get()));
            } else if (c->Kinds() & ComponentKind::LayoutGroup) {
                // Only noted here and applied after the loop, so the group divides the fitted size
                // whatever the order of the components.
                hasLayout = true;
            }
        }
    }
    if (hasLayout) {
        if (const HVLayoutGroup* group = GroupOf(node)) ApplyGroup(node, *group);
    }
    // Children come last because the group above may just have given them the size their own
    // layout works in.
    for (std::size_t i = 0; i < node.ChildCount(); ++i) LayoutSubtree(*node.Child(i));
}

// Overwrites the root's whole transform so that it covers the display. A 1920 by 1080 display at
// scale 1.5 gives a canvas of 1280 by 720 units, which the node's scale brings back to display
// pixels.
void SizeCanvas(const App& app, Node& root, Canvas& canvas) {
    const float scale = LayoutPass::CanvasScale(app, root);
    canvas.SetScaleFactor(scale);
    const Vec2 display = app.DisplaySize();
    root.SetAnchors({0, 0}, {0, 0});
    root.SetPivot({0, 0});
    root.SetPosition({0, 0});
    root.SetRotation(0);
    root.SetScale({scale, scale});
    root.SetSize(display / scale);
}

}  // namespace

float LayoutPass::CanvasScale(const App& app, const Node& canvasNode) {
    const auto* scaler = canvasNode.GetComponent<CanvasScaler>();
    if (!scaler || !scaler->Enabled()) return 1;
    return scaler->ScaleFactorFor(app.DisplaySize());
}

void LayoutPass::Run(App& app) {
    for (Scene* scene : app.Scenes().AllScenes()) {
        for (std::size_t i = 0; i < scene->RootNodes().size(); ++i) {
            Node& root = *scene->RootNodes()[i];
            if (!root.ActiveInHierarchy()) continue;
            // Only root nodes are sized to the display; a canvas deeper in the tree keeps the size
            // its parents give it.
            if (auto* canvas = root.GetComponent<Canvas>()) SizeCanvas(app, root, *canvas);
            LayoutSubtree(root);
        }
    }
}

void LayoutPass::RebuildSubtree(Node& node) {
    // A node with a parent is laid out inside its present size, and its ancestors are not
    // recomputed.
    if (!node.Parent()) {
        if (auto* canvas = node.GetComponent<Canvas>()) {
            if (App* app = node.GetApp()) SizeCanvas(*app, node, *canvas);
        }
    }
    LayoutSubtree(node);
}

Vec2 LayoutPass::PreferredSize(const Node& node) { return {SizesOf(node, 0).preferred, SizesOf(node, 1).preferred}; }

Vec2 LayoutPass::MinSize(const Node& node) { return {SizesOf(node, 0).min, SizesOf(node, 1).min}; }

Vec2 LayoutPass::FlexibleSize(const Node& node) { return {SizesOf(node, 0).flexible, SizesOf(node, 1).flexible}; }

}  // namespace engine
