#pragma once
// Makes its toggles exclusive: turning one on turns the others off. With AllowSwitchOff false a
// click on the toggle that is on keeps it on.

#include <vector>

#include "engine/Component.h"

namespace engine {

class Toggle;

class ToggleGroup : public Component {
public:
    bool AllowSwitchOff() const { return _allowSwitchOff; }
    void SetAllowSwitchOff(bool allow) { _allowSwitchOff = allow; }
    // Toggles that currently name this group, live ones only.
    std::vector<Toggle*> Toggles() const;
    Toggle* FirstActiveToggle() const;

    // Engine internals, kept by Toggle::SetGroup.
    void Register(Toggle& toggle);
    void Unregister(Toggle& toggle);
    // `toggle` was turned on: the others go off (with notification).
    void NotifyOn(Toggle& toggle);

    std::string TypeName() const override { return "ToggleGroup"; }

private:
    std::vector<Weak<Toggle>> _toggles;
    bool _allowSwitchOff = false;
};

}  // namespace engine
