#pragma once
// A horizontal value control between MinValue and MaxValue (0..1 unless set). Pressing or dragging
// along the node's rect sets the value; the optional fill node is stretched from the left to the
// value and the optional handle node placed at it. OnPointerDown/OnPointerUp report the start and
// end of a user's touch (timelines pause updates meanwhile).

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Selectable.h"

namespace engine {

class Node;

class Slider : public Selectable {
public:
    float Value() const { return _value; }
    // Clamps, sets and notifies when it changed.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    float MinValue() const { return _min; }
    float MaxValue() const { return _max; }
    void SetRange(float min, float max);
    // (Value - Min) / (Max - Min).
    float NormalizedValue() const;
    void SetNormalizedValue(float normalized);
    bool IsPressed() const { return _pressed; }

    Event<float> OnValueChanged;
    Event<> OnPointerDown;
    Event<> OnPointerUp;

    Node* FillRect() const { return _fill.Get(); }
    void SetFillRect(Node* fill);
    Node* HandleRect() const { return _handle.Get(); }
    void SetHandleRect(Node* handle);

    PointerEventMask PointerEvents() const override;
    void OnPointerEvent(PointerEvent& event) override;
    void RemapReferences(const CloneMap& map) override;
    std::string TypeName() const override { return "Slider"; }

private:
    void Apply(float value, bool notify);
    void SetFromPointer(Vec2 displayPoint);
    void UpdateVisuals();
    float _value = 0;
    float _min = 0;
    float _max = 1;
    bool _pressed = false;
    Weak<Node> _fill;
    Weak<Node> _handle;
};

}  // namespace engine
