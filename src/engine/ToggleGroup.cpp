/*
 * Keeps weak references to its toggles, without duplicates, and drops dead ones whenever a toggle
 * joins or leaves.
 */
#include "engine/ToggleGroup.h"

#include <algorithm>

#include "engine/Toggle.h"

namespace engine {

void ToggleGroup::Register(Toggle& toggle) {
    std::erase_if(_toggles, [](const Weak<Toggle>& w) { return !w; });
    for (const auto& w : _toggles) {
        if (w.Get() == &toggle) return;
    }
    _toggles.emplace_back(&toggle);
}

void ToggleGroup::Unregister(Toggle& toggle) {
    std::erase_if(_toggles, [&](const Weak<Toggle>& w) { return !w || w.Get() == &toggle; });
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
    std::vector<Toggle*> out;
    for (const auto& w : _toggles) {
        if (Toggle* t = w.Get()) out.push_back(t);
    }
    return out;
}

Toggle* ToggleGroup::FirstActiveToggle() const {
    for (Toggle* t : Toggles()) {
        if (t->IsOn()) return t;
    }
    return nullptr;
}

void ToggleGroup::NotifyOn(Toggle& toggle) {
    // Toggles() returns a separate list, so listeners that make toggles join or leave do not
    // disturb this loop. SetIsOn(false) does not call back here, as only turning on notifies the
    // group.
    for (Toggle* other : Toggles()) {
        if (other != &toggle && other->IsOn()) other->SetIsOn(false);
    }
}

}  // namespace engine
