/*
 * Implements the state a component shares with its node: access, enabling, copying and naming.
 */
#include "engine/Component.h"

#include <typeinfo>

#include "engine/Assert.h"
#include "engine/Node.h"

namespace engine {

// The copy keeps the kinds, enabled flag and cloner, but its node stays null until it is attached.
Component::Component(const Component& other)
    : Object(other), _kinds(other._kinds), _enabled(other._enabled), _cloner(other._cloner) {}

Component::~Component() = default;

Node& Component::GetNode() const {
    ENGINE_ASSERT(_node, "Component::GetNode(): the component is not attached; add components with Node::AddComponent<T>()");
    return *_node;
}

App* Component::GetApp() const { return _node ? _node->GetApp() : nullptr; }

// The callback runs after the flag is stored, and not when the value is unchanged.
void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    OnEnabledChanged();
}

bool Component::IsActiveAndEnabled() const { return _enabled && _node && _node->ActiveInHierarchy(); }

std::string Component::TypeName() const { return typeid(*this).name(); }

}  // namespace engine
