#pragma once
// A piece of data or behaviour attached to a Node. The node owns its components; a component is
// added with Node::AddComponent<T>() and lives until it or its node is destroyed. Components that
// react to pointers state which events they want (PointerEvents) and receive them in
// OnPointerEvent; the event system delivers each event to the nearest node up from the hit node
// that has a component wanting it.

#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/PointerEvent.h"

namespace engine {

class App;
class CloneMap;
class Node;

class Component : public Object {
public:
    Component() = default;
    Component(const Component& other);
    Component& operator=(const Component&) = delete;
    ~Component() override;

    // The node this component is attached to.
    Node& GetNode() const;
    bool HasNode() const { return _node != nullptr; }
    // The app the node lives in; null while the node is not part of a loaded scene.
    App* GetApp() const;

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled, and the node is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Pointer events this component wants; none by default.
    virtual PointerEventMask PointerEvents() const { return 0; }
    virtual void OnPointerEvent(PointerEvent& event) { (void)event; }

    // After Instantiate copied this component: point references into the copied subtree.
    virtual void RemapReferences(const CloneMap& map) { (void)map; }

    // A short type name for logs and assertion messages.
    virtual std::string TypeName() const;

protected:
    // Called once the component is attached to its node (the node is set).
    virtual void OnAttached() {}
    // Enabled-and-active changed (also used by Behaviour for OnEnable/OnDisable).
    virtual void OnEnabledChanged() {}

private:
    friend class Node;
    using Cloner = std::unique_ptr<Component> (*)(const Component&);
    Node* _node = nullptr;
    bool _enabled = true;
    Cloner _cloner = nullptr;
};

}  // namespace engine
