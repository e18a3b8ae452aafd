#pragma once
// The engine's scroll list with a drag flag of its own that the pull-to-refresh control of the
// list screens reads: true from the list's drag begin to its drag end (set after the standard
// handling of each). The flag follows the drag handlers themselves, not only pointer events, so a
// drag that a nested list hands on by calling BeginDrag and EndDrag directly counts as well.

#include <string>

#include "engine/ScrollView.h"

namespace media {

class MyScrollView : public engine::ScrollView {
public:
    bool Dragging() const { return _isDragging; }

    void BeginDrag(const engine::PointerEvent& event) override;
    void EndDrag(const engine::PointerEvent& event) override;
    std::string TypeName() const override { return "MyScrollView"; }

private:
    bool _isDragging = false;
};

}  // namespace media
