/*
 * Flattens the node trees of the scenes into one ordered list of draw items. Build collects and
 * sorts the root canvases, then walks each canvas's tree with a Builder that passes the clip and
 * alpha down from parent to child. A node's own items are added before those of its children, so
 * children are drawn on top. The items hold plain pointers to nodes and components, so the list
 * must not be used after those are destroyed.
 */
#include "engine/DrawList.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Blossom.h"
#include "engine/LineRenderer.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/Scene.h"
#include "engine/Text.h"

namespace engine {
namespace {

// A canvas with its sort keys, the most significant first.
struct CanvasEntry {
    const Canvas* canvas;
    int drawOrder;
    std::uint64_t loadSequence;
    int rootIndex;
};

// Gives the upright rectangle around the corners. For a rotated quad it is larger than the quad
// itself, so a test against it may keep an item that is just outside but does not drop a visible
// one.
Rect Bounds(const std::array<Vec2, 4>& quad) {
    Vec2 min = quad[0], max = quad[0];
    for (const Vec2& p : quad) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    return Rect::FromMinMax(min, max);
}

// The comparisons are strict, so rectangles that merely share an edge, such as x 0..10 and x
// 10..20, do not overlap.
bool Overlaps(const Rect& a, const Rect& b) {
    return a.Left() < b.Right() && b.Left() < a.Right() && a.Top() < b.Bottom() && b.Top() < a.Bottom();
}

struct Builder {
    std::vector<DrawItem>& out;
    float unitsToPixels;
    int canvasIndex;
    Rect display;

    // The clip and alpha are taken by value: what a node changes reaches its descendants but not
    // its siblings.
    void Visit(const Node& node, bool clipped, Rect clip, float alpha) {
        if (!node.ActiveInHierarchy()) return;
        constexpr std::uint32_t drawn =
            ComponentKind::Image | ComponentKind::Text | ComponentKind::LineRenderer | ComponentKind::Blossom;
        constexpr std::uint32_t special = drawn | ComponentKind::CanvasGroup | ComponentKind::RectMask;
        // Such a node adds no item and changes neither clip nor alpha, so its components need not
        // be walked.
        if (!(node.ComponentKinds() & special)) {
            for (const auto& child : node.Children()) Visit(*child, clipped, clip, alpha);
            return;
        }
        // Groups and masks are gathered before any item is made, so a CanvasGroup listed after an
        // Image still fades it. Nested groups multiply: 0.5 inside 0.5 gives 0.25.
        bool masks = false;
        for (const auto& c : node.Components()) {
            if (!c->Enabled()) continue;
            if (c->Kinds() & ComponentKind::CanvasGroup) alpha *= static_cast<const CanvasGroup*>(c.get())->Alpha();
            else if (c->Kinds() & ComponentKind::RectMask) masks = true;
        }
        // A zero product stays zero further down, so the whole subtree can be skipped.
        if (alpha <= 0) return;
        for (const auto& c : node.Components()) {
            if (!c->Enabled()) continue;
            DrawItem item;
            const std::uint32_t kinds = c->Kinds();
            if (kinds & ComponentKind::Image) {
                item.kind = DrawItem::Kind::Image;
                item.image = static_cast<const Image*>(c.get());
            } else if (kinds & ComponentKind::Text) {
                const auto* text = static_cast<const Text*>(c.get());
                if (text->Content().empty()) continue;
                item.kind = DrawItem::Kind::Text;
                item.text = text;
            } else if (kinds & ComponentKind::LineRenderer) {
                const auto* line = static_cast<const LineRenderer*>(c.get());
                if (line->Points().size() < 2) continue;
                item.kind = DrawItem::Kind::Line;
                item.line = line;
            } else if (kinds & ComponentKind::Blossom) {
                item.kind = DrawItem::Kind::Blossom;
                item.blossom = static_cast<const Blossom*>(c.get());
            } else {
                continue;
            }
            item.node = &node;
            item.transform = node.LocalToWorld();
            item.localRect = node.LocalRect();
            const Rect& r = item.localRect;
            item.quad = {item.transform.Apply({r.Left(), r.Top()}), item.transform.Apply({r.Right(), r.Top()}),
                         item.transform.Apply({r.Right(), r.Bottom()}), item.transform.Apply({r.Left(), r.Bottom()})};
            // Elements wholly outside their clip or the display are left out (text that may spill
            // out of its rect, lines, which draw by their points, and flowers, drawn by their radius,
            // are always kept).
            const bool spills = item.kind == DrawItem::Kind::Line || item.kind == DrawItem::Kind::Blossom ||
                                (item.kind == DrawItem::Kind::Text && item.text->Overflow() == TextOverflow::Overflow);
            if (!spills) {
                const Rect bounds = Bounds(item.quad);
                // The clip is tested only when one is set; until then it holds a default Rect that
                // means nothing.
                if ((clipped && !Overlaps(bounds, clip)) || !Overlaps(bounds, display)) continue;
            }
            item.clipped = clipped;
            item.clip = clip;
            item.alpha = alpha;
            item.unitsToPixels = unitsToPixels;
            item.canvasIndex = canvasIndex;
            out.push_back(item);
        }
        // The mask takes effect after the node's own items were added, so it limits the children
        // and not the node itself. Nested masks intersect: x 0..100 with x 50..200 leaves 50..100.
        if (masks) {
            const Rect bounds = Bounds(node.WorldCorners());
            clip = clipped ? Rect::Intersection(clip, bounds) : bounds;
            clipped = true;
            // Nothing below could show through an empty clip, and this also drops the lines and
            // flowers that are otherwise kept.
            if (clip.IsEmpty()) return;
        }
        for (const auto& child : node.Children()) Visit(*child, clipped, clip, alpha);
    }
};

}  // namespace

std::vector<const Canvas*> DrawList::CanvasesInDrawOrder(const App& app) {
    std::vector<CanvasEntry> entries;
    for (const Scene* scene : app.Scenes().AllScenes()) {
        const auto& roots = scene->RootNodes();
        for (std::size_t i = 0; i < roots.size(); ++i) {
            const Node& root = *roots[i];
            if (!root.ActiveInHierarchy()) continue;
            // Canvases are looked for on root nodes only; one deeper in a tree is not listed here.
            const auto* canvas = root.GetComponent<Canvas>();
            if (!canvas || !canvas->Enabled()) continue;
            entries.push_back({canvas, canvas->DrawOrder(), scene->LoadSequence(), static_cast<int>(i)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const CanvasEntry& a, const CanvasEntry& b) {
        if (a.drawOrder != b.drawOrder) return a.drawOrder < b.drawOrder;
        if (a.loadSequence != b.loadSequence) return a.loadSequence < b.loadSequence;
        return a.rootIndex < b.rootIndex;
    });
    std::vector<const Canvas*> canvases;
    canvases.reserve(entries.size());
    for (const auto& e : entries) canvases.push_back(e.canvas);
    return canvases;
}

void DrawList::Build(const App& app, std::vector<DrawItem>& out) {
    out.clear();
    const auto canvases = CanvasesInDrawOrder(app);
    for (std::size_t i = 0; i < canvases.size(); ++i) {
        const Vec2 size = app.DisplaySize();
        // Each canvas starts without a clip and with full alpha, and appends to the same list, so
        // later canvases lie on top.
        Builder builder{out, canvases[i]->ScaleFactor(), static_cast<int>(i), Rect{0, 0, size.x, size.y}};
        builder.Visit(canvases[i]->GetNode(), false, Rect{}, 1);
    }
}

}  // namespace engine
