#include "catalogue/RowCulling.h"

#include <algorithm>

#include "engine/CloneMap.h"
#include "engine/Node.h"

namespace catalogue {

namespace {

// Top and bottom of the node's rect in display pixels.
std::pair<float, float> VerticalSpan(const engine::Node& node) {
    const auto corners = node.WorldCorners();
    float top = corners[0].y, bottom = corners[0].y;
    for (const auto& p : corners) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {top, bottom};
}

}  // namespace

void RowCulling::Cull(engine::Node& row) { SetShown(row, false); }

bool RowCulling::IsShown(const engine::Node& row) { return row.ChildCount() == 0 || row.Child(0)->ActiveSelf(); }

void RowCulling::SetShown(engine::Node& row, bool shown) {
    for (std::size_t i = 0; i < row.ChildCount(); ++i)
        if (row.Child(i)->ActiveSelf() != shown) row.Child(i)->SetActive(shown);
}

void RowCulling::Update() {
    engine::Node* content = _content.Get();
    if (!content) return;
    const auto [viewTop, viewBottom] = VerticalSpan(GetNode());
    const float height = viewBottom - viewTop;
    if (height <= 0) return;
    // One screen's height above and below the shown part is kept ready for scrolling; rows in
    // view come at once, the ones kept ready a few per frame, so a screen's worth of rows never
    // has all its texts measured in one frame.
    const float nearTop = viewTop - height;
    const float nearBottom = viewBottom + height;
    int readied = 0;
    for (std::size_t i = _firstRow; i < content->ChildCount(); ++i) {
        engine::Node* row = content->Child(i);
        if (!row->ActiveSelf()) continue;
        const auto [top, bottom] = VerticalSpan(*row);
        const bool inView = bottom >= viewTop && top <= viewBottom && bottom > top;
        const bool near = bottom >= nearTop && top <= nearBottom && bottom > top;
        const bool shown = IsShown(*row);
        if (!near && shown) SetShown(*row, false);
        else if (inView && !shown) SetShown(*row, true);
        else if (near && !shown && readied < ReadyPerFrame) {
            SetShown(*row, true);
            ++readied;
        }
    }
}

void RowCulling::RemapReferences(const engine::CloneMap& map) { map.Remap(_content); }

}  // namespace catalogue
