/*
 * Changes an on/off state from code or a click through one method, which sets the state, shows or
 * hides the check graphic, tells the group and then the listeners. The group is held weakly.
 */
#include "engine/Toggle.h"

#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/ToggleGroup.h"

namespace engine {

Toggle::Toggle() = default;

Toggle::Toggle(const Toggle& other)
    : Selectable(other), OnValueChanged(other.OnValueChanged), _isOn(other._isOn), _graphic(other._graphic) {
    // The copy joins the group when its references are remapped (or when SetGroup is called).
    _group = other._group;
    if (ToggleGroup* group = _group.Get()) group->Register(*this);
}

Toggle::~Toggle() {
    if (ToggleGroup* group = _group.Get()) group->Unregister(*this);
}

void Toggle::SetIsOn(bool on) { Apply(on, true); }

void Toggle::SetIsOnWithoutNotify(bool on) { Apply(on, false); }

void Toggle::Apply(bool on, bool notify) {
    // Setting the same value again notifies nobody, though it still puts the graphic back in step.
    if (_isOn == on) {
        UpdateGraphic();
        return;
    }
    _isOn = on;
    UpdateGraphic();
    // Turning the others off runs their listeners, which may destroy this toggle, so it is tested
    // through a weak reference before its own event fires.
    Weak<Toggle> self(this);
    if (on && notify) {
        if (ToggleGroup* group = _group.Get()) group->NotifyOn(*this);
    }
    if (notify && self) OnValueChanged.Invoke(on);
}

void Toggle::SetCheckGraphic(Node* graphic) {
    _graphic = Weak<Node>(graphic);
    UpdateGraphic();
}

void Toggle::UpdateGraphic() {
    if (Node* graphic = _graphic.Get()) graphic->SetActive(_isOn);
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = _group.Get()) old->Unregister(*this);
    _group = Weak<ToggleGroup>(group);
    if (group) group->Register(*this);
}

void Toggle::OnPointerEvent(PointerEvent& event) {
    if (event.Kind != PointerEventKind::Click || !IsInteractable()) return;
    ToggleGroup* group = _group.Get();
    if (_isOn && group && !group->AllowSwitchOff()) return;
    SetIsOn(!_isOn);
}

void Toggle::RemapReferences(const CloneMap& map) {
    map.Remap(_graphic);
    ToggleGroup* mapped = map.Map(_group.Get());
    // SetGroup leaves the old group before joining the mapped one, so the copy does not stay
    // registered with the original's group.
    if (mapped != _group.Get()) SetGroup(mapped);
}

}  // namespace engine
