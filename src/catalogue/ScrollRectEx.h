#pragma once
// Shares drags between a horizontal strip and the vertical list it sits in: beside the strip's
// scroll view on the same element, it hands each drag step to the list it fits, a sideways step
// to the strip and an upright one to the outer list, so scrolling the page past the strip is not
// caught by it. The outer list is told of the drag's begin and end as well.
//
//   auto& nested = stripViewport.AddComponent<ScrollRectEx>();   // beside the strip's ScrollView
//   nested.Init(outerScrollView);

#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ScrollView.h"

namespace catalogue {

class ScrollRectEx : public engine::Behaviour {
public:
    // The outer list's scroll view; nothing is shared while it is not set.
    engine::Weak<engine::ScrollView> anotherScrollRect;
    // The strip's own scroll view, found on the same element when the component wakes.
    engine::Weak<engine::ScrollView> thisScrollRect;
    // False: the strip scrolls with sideways drags (the strip of short videos).
    bool isHorizontal = false;

    void Init(engine::ScrollView& outer) { anotherScrollRect = &outer; }

    // The angle in degrees between a step's movement and straight up (0 for no movement).
    static float AngleFromUp(engine::Vec2 delta);

    void Awake() override;
    engine::PointerEventMask PointerEvents() const override;
    void OnPointerEvent(engine::PointerEvent& event) override;
    void RemapReferences(const engine::CloneMap& map) override;
    std::string TypeName() const override { return "ScrollRectEx"; }

private:
    void BeginDrag(engine::PointerEvent& event);
    void Drag(engine::PointerEvent& event);
    void EndDrag(engine::PointerEvent& event);
};

}  // namespace catalogue
