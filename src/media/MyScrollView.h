#pragma once
// The engine's scroll list with a drag flag of its own that the pull-to-refresh control of the
// list screens reads: true from the list's drag begin to its drag end (set after the standard
// handling of each).

#include <string>

#include "engine/ScrollView.h"

namespace media {

class MyScrollView : public engine::ScrollView {
public:
    bool Dragging() const { return _isDragging; }

    void OnPointerEvent(engine::PointerEvent& event) override;
    std::string TypeName() const override { return "MyScrollView"; }

private:
    bool _isDragging = false;
};

}  // namespace media
