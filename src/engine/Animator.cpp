/*
 * Stores named flags and notifies listeners only when a value changes; first setting an unknown
 * name counts, even to false.
 */
#include "engine/Animator.h"

namespace engine {

void Animator::SetBool(const std::string& name, bool value) {
    auto it = _bools.find(name);
    if (it != _bools.end() && it->second == value) return;
    _bools[name] = value;
    OnBoolChanged.Invoke(name, value);
}

bool Animator::GetBool(std::string_view name) const {
    auto it = _bools.find(name);
    return it != _bools.end() && it->second;
}

}  // namespace engine
