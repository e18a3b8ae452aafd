#pragma once
// A piece of data or behaviour attached to a Node. The node owns its components; a component is
// added with Node::AddComponent<T>() and lives until it or its node is destroyed. Components that
// react to pointers state which events they want (PointerEvents) and receive them in
// OnPointerEvent; the event system delivers each event to the nearest node up from the hit node
// that has a component wanting it.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/PointerEvent.h"

namespace engine {

class App;
class CloneMap;
class Node;

// Bits that name the engine's own component families, so the engine's per-frame walks (layout,
// drawing, hit testing) find components without RTTI. A derived type inherits its base's bits.
namespace ComponentKind {
constexpr std::uint32_t Behaviour = 1u << 0;
constexpr std::uint32_t Graphic = 1u << 1;
constexpr std::uint32_t Image = 1u << 2;
constexpr std::uint32_t Text = 1u << 3;
constexpr std::uint32_t Canvas = 1u << 4;
constexpr std::uint32_t CanvasScaler = 1u << 5;
constexpr std::uint32_t CanvasGroup = 1u << 6;
constexpr std::uint32_t RectMask = 1u << 7;
constexpr std::uint32_t LayoutElement = 1u << 8;
constexpr std::uint32_t LayoutGroup = 1u << 9;
constexpr std::uint32_t ContentSizeFitter = 1u << 10;
constexpr std::uint32_t Collider = 1u << 11;
constexpr std::uint32_t LineRenderer = 1u << 12;
constexpr std::uint32_t Blossom = 1u << 13;
}  // namespace ComponentKind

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
    // The ComponentKind bits of this component's type.
    std::uint32_t Kinds() const { return _kinds; }

protected:
    // Engine component constructors add their family bit.
    void AddKind(std::uint32_t kind) { _kinds |= kind; }
    // Called once the component is attached to its node (the node is set).
    virtual void OnAttached() {}
    // Enabled-and-active changed (also used by Behaviour for OnEnable/OnDisable).
    virtual void OnEnabledChanged() {}

private:
    friend class Node;
    using Cloner = std::unique_ptr<Component> (*)(const Component&);
    Node* _node = nullptr;
    std::uint32_t _kinds = 0;
    bool _enabled = true;
    Cloner _cloner = nullptr;
};

}  // namespace engine
