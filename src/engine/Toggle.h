#pragma once
// An on/off control. A click flips it (or turns it on, within a group that does not allow all
// off) and notifies OnValueChanged; SetIsOnWithoutNotify changes it silently. The optional check
// graphic node is shown while the toggle is on.

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Selectable.h"

namespace engine {

class Node;
class ToggleGroup;

class Toggle : public Selectable {
public:
    Toggle();
    Toggle(const Toggle& other);
    ~Toggle() override;

    bool IsOn() const { return _isOn; }
    // Sets the state and notifies when it changed.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    Event<bool> OnValueChanged;

    Node* CheckGraphic() const { return _graphic.Get(); }
    void SetCheckGraphic(Node* graphic);
    ToggleGroup* Group() const { return _group.Get(); }
    void SetGroup(ToggleGroup* group);

    PointerEventMask PointerEvents() const override { return MaskOf(PointerEventKind::Click); }
    void OnPointerEvent(PointerEvent& event) override;
    void RemapReferences(const CloneMap& map) override;
    std::string TypeName() const override { return "Toggle"; }

private:
    void Apply(bool on, bool notify);
    void UpdateGraphic();
    bool _isOn = false;
    Weak<Node> _graphic;
    Weak<ToggleGroup> _group;
};

}  // namespace engine
