/*
 * Keeps a clamped value and mirrors it in the anchors of the fill and handle nodes. Pointer
 * positions become a fraction of the node's width, then a value, and go through Apply() like
 * values set from code.
 */
#include "engine/Slider.h"

#include <algorithm>

#include "engine/CloneMap.h"
#include "engine/Node.h"

namespace engine {

void Slider::SetValue(float value) { Apply(value, true); }

void Slider::SetFillRect(Node* fill) {
    _fill = Weak<Node>(fill);
    UpdateVisuals();
}

void Slider::SetHandleRect(Node* handle) {
    _handle = Weak<Node>(handle);
    UpdateVisuals();
}

void Slider::SetValueWithoutNotify(float value) { Apply(value, false); }

void Slider::SetRange(float min, float max) {
    _min = min;
    // A maximum below the minimum collapses the range: SetRange(5, 2) gives 5..5, where
    // NormalizedValue() returns 0 instead of dividing by zero.
    _max = max > min ? max : min;
    Apply(_value, true);
}

float Slider::NormalizedValue() const { return _max > _min ? (_value - _min) / (_max - _min) : 0; }

void Slider::SetNormalizedValue(float normalized) { SetValue(_min + std::clamp(normalized, 0.0f, 1.0f) * (_max - _min)); }

void Slider::Apply(float value, bool notify) {
    value = std::clamp(value, _min, _max);
    const bool changed = value != _value;
    _value = value;
    // Runs even when the value is unchanged, since a new range alone moves the fraction, and
    // before the event, so listeners find the visuals up to date.
    UpdateVisuals();
    if (changed && notify) OnValueChanged.Invoke(_value);
}

void Slider::UpdateVisuals() {
    // A value of 30 in 20..60 gives 0.25: the fill spans the first quarter of its parent's width
    // and the handle is anchored at that point.
    const float t = NormalizedValue();
    if (Node* fill = _fill.Get()) {
        fill->SetAnchors({0, fill->AnchorMin().y}, {t, fill->AnchorMax().y});
        fill->SetSize({0, fill->Size().y});
        fill->SetPosition({0, fill->Position().y});
        fill->SetPivot({0.5f, fill->Pivot().y});
    }
    if (Node* handle = _handle.Get()) {
        handle->SetAnchors({t, handle->AnchorMin().y}, {t, handle->AnchorMax().y});
        handle->SetPosition({0, handle->Position().y});
    }
}

PointerEventMask Slider::PointerEvents() const {
    return MaskOf(PointerEventKind::Down, PointerEventKind::Up, PointerEventKind::BeginDrag, PointerEventKind::Drag,
                  PointerEventKind::EndDrag);
}

void Slider::SetFromPointer(Vec2 displayPoint) {
    if (!HasNode()) return;
    const Node& node = GetNode();
    const Vec2 local = node.WorldToLocal().Apply(displayPoint);
    const Rect r = node.LocalRect();
    if (r.width <= 0) return;
    SetNormalizedValue((local.x - r.Left()) / r.width);
}

void Slider::OnPointerEvent(PointerEvent& event) {
    if (!IsInteractable()) return;
    switch (event.Kind) {
        case PointerEventKind::Down:
            _pressed = true;
            // Raised before the value changes, so listeners learn of the touch before its first
            // OnValueChanged.
            OnPointerDown.Invoke();
            SetFromPointer(event.Position);
            break;
        case PointerEventKind::Drag:
        case PointerEventKind::BeginDrag:
            SetFromPointer(event.Position);
            break;
        case PointerEventKind::Up:
            if (_pressed) {
                _pressed = false;
                OnPointerUp.Invoke();
            }
            break;
        default: break;
    }
}

void Slider::RemapReferences(const CloneMap& map) {
    map.Remap(_fill);
    map.Remap(_handle);
}

}  // namespace engine
