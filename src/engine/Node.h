#pragma once
// The element of the scene tree: a named object with an active flag, a parent that owns it, owned
// children, components, and a rectangle placed in its parent's rectangle.
//
// Rect model (as in common UI toolkits): the anchors (AnchorMin/AnchorMax, 0..1 of the parent's
// rect, (0,0) top-left) give a reference area in the parent; Position is the offset of the node's
// pivot from the anchored reference point; Size is the node's size when both anchors coincide, and
// what is added to the anchored span when they differ (so anchors (0,0)-(1,1) with Size (0,0) fill
// the parent). Rotation (degrees, counter-clockwise on screen) and Scale (negative mirrors) turn
// and scale the node about its pivot. A node's local coordinates have their origin at its pivot,
// in units; LocalToWorld maps them to display pixels (or plain world units outside any canvas).
//
// Everyone but the parent holds Weak<Node> or a raw pointer that it re-finds each time.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Assert.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace engine {

class App;
class Scene;
class TaskState;

class Node final : public Object {
public:
    explicit Node(std::string name = "Node");
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    // A path from the scene root for logs: "Canvas/Top/Title".
    std::string Path() const;
    // Collision layer 0..31 for ray casts.
    int Layer() const { return _layer; }
    void SetLayer(int layer) { _layer = layer; }

    // --- Activity ---
    bool ActiveSelf() const { return _activeSelf; }
    // Active itself and all its ancestors.
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);

    // --- Tree ---
    Node* Parent() const { return _parent; }
    std::size_t ChildCount() const { return _children.size(); }
    // The child at `index`; null when out of range.
    Node* Child(std::size_t index) const { return index < _children.size() ? _children[index].get() : nullptr; }
    const std::vector<std::unique_ptr<Node>>& Children() const { return _children; }
    // A new empty child, last among the children.
    Node& AddChild(std::string name);
    // Takes ownership of `child` (which must have no parent) and puts it at `index` (-1 = last).
    Node& AddChild(std::unique_ptr<Node> child, int index = -1);
    // Moves this node under `parent` (last), or to the root of its scene when `parent` is null.
    // With keepWorldPosition the node keeps where it appears on screen.
    void SetParent(Node* parent, bool keepWorldPosition = false);
    // Position among the parent's children (or among the scene's roots).
    int SiblingIndex() const;
    // Moves the node to `index` among its siblings (clamped); later siblings draw on top.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    bool IsChildOf(const Node& ancestor) const;
    // "A/B/C": child named A, its child named B, ... ; the first match at each level. Null when
    // any part is missing. An empty path is this node.
    Node* Find(std::string_view path) const;
    // Depth-first search of all descendants for the first node with this name.
    Node* FindDescendant(std::string_view name) const;

    // The scene the node belongs to; null for a free node (not yet attached to a scene).
    Scene* GetScene() const { return _scene; }
    // The app, when the node belongs to a scene of one.
    App* GetApp() const;
    // True while the node belongs to a scene that has been activated (behaviours run).
    bool IsLive() const;

    // --- Components ---
    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    // The first component of type T on this node, or null.
    template <class T>
    T* GetComponent() const;
    // Every component of type T on this node, in the order they were added.
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : _components) {
            if (auto* typed = dynamic_cast<T*>(c.get())) out.push_back(typed);
        }
        return out;
    }
    // Like GetComponent, but the component must be there.
    template <class T>
    T& Get() const;
    // This node first, then descendants depth-first; inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This node, then its ancestors.
    template <class T>
    T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }
    // Destroys one component of this node at once.
    void RemoveComponent(Component& component);
    // Union of the pointer events wanted by the node's enabled components.
    PointerEventMask PointerEventsWanted() const;
    // Union of the ComponentKind bits of the node's components.
    std::uint32_t ComponentKinds() const { return _kinds; }
    bool HasKind(std::uint32_t kind) const { return (_kinds & kind) != 0; }

    // --- Rect ---
    Vec2 AnchorMin() const { return _anchorMin; }
    Vec2 AnchorMax() const { return _anchorMax; }
    Vec2 Pivot() const { return _pivot; }
    Vec2 Position() const { return _position; }
    Vec2 Size() const { return _size; }
    // Degrees in [0, 360): a rotation set to -90 reads 270, one of 360 reads 0.
    float Rotation() const { return _rotation; }
    Vec2 Scale() const { return _scale; }
    void SetAnchors(Vec2 min, Vec2 max);
    void SetAnchor(Vec2 both) { SetAnchors(both, both); }
    void SetPivot(Vec2 pivot);
    void SetPosition(Vec2 position);
    void SetSize(Vec2 size);
    void SetRotation(float degrees);
    void SetScale(Vec2 scale);
    // Anchors (0,0)-(1,1) with the given insets from the parent's edges.
    void StretchToParent(float left = 0, float top = 0, float right = 0, float bottom = 0);
    // Sets the size along one axis so that the node's actual extent is `size` (whatever the anchors).
    void SetWidth(float width);
    void SetHeight(float height);

    // The node's actual size in units (anchored span + Size).
    Vec2 RectSize() const;
    float Width() const { return RectSize().x; }
    float Height() const { return RectSize().y; }
    // The node's rectangle in its own coordinates: (-pivot * size, size).
    Rect LocalRect() const;
    // Own coordinates -> parent's coordinates.
    Affine2D LocalTransform() const;
    // Own coordinates -> display pixels (or world units outside a canvas).
    Affine2D LocalToWorld() const;
    Affine2D WorldToLocal() const { return LocalToWorld().Inverse(); }
    // The rectangle's corners in display pixels: top-left, top-right, bottom-right, bottom-left
    // (as the rectangle sits before rotation and mirroring).
    std::array<Vec2, 4> WorldCorners() const;
    Vec2 WorldPosition() const { return LocalToWorld().Apply({0, 0}); }
    // Whether a display point lies inside the node's (possibly rotated) rectangle.
    bool ContainsWorldPoint(Vec2 point) const;

    // --- Lifetime ---
    // Destroys the node at the end of the frame.
    void Destroy();
    // Destroys the node and its subtree now: OnDestroy runs, tasks stop, handles turn null.
    void DestroyImmediate();
    bool IsDestroyPending() const { return _destroyPending; }
    // Keeps this node (made a root if it is not) alive across scene loads and unloads.
    void DontDestroyOnLoad();

    // --- Tasks ---
    // Starts a task owned by this node; the handle stops it when dropped.
    [[nodiscard]] TaskHandle StartTask(Task task);
    // Starts a task that runs until it ends or this node is destroyed.
    void RunTask(Task task);
    void StopAllTasks();
    std::size_t RunningTaskCount() const;

    // --- Engine internals ---
    // Global counter of rect changes; cached transforms older than it are recomputed.
    static std::uint64_t TransformGeneration();
    static void InvalidateTransforms();
    // Attaches a free node tree to a scene (used by Scene when it takes a root).
    void AttachToScene(Scene* scene);
    // Runs behaviour lifecycle for this subtree after the scene went live or activity changed.
    void RefreshLifecycle();
    // Behaviours in this subtree receive OnDestroy; used before a subtree is torn down.
    void NotifyDestroy();
    // Instantiate's helpers: a copy of a component made through its registered copier (null when
    // the type cannot be copied), and attaching such a copy.
    static std::unique_ptr<Component> CloneOf(const Component& component);
    Component& AttachCloned(std::unique_ptr<Component> component, const Component& original);

private:
    friend class Scene;
    template <class T>
    static std::unique_ptr<Component> CloneComponent(const Component& c);
    Component& AttachComponent(std::unique_ptr<Component> component, Component::Cloner cloner);
    void UpdateActiveInHierarchy(bool parentActive);
    std::unique_ptr<Node> DetachFromParent();
    void ReleaseTasks();
    Vec2 ParentSize() const;

    std::string _name;
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _destroyPending = false;
    bool _tearingDown = false;
    Node* _parent = nullptr;
    Scene* _scene = nullptr;
    std::vector<std::unique_ptr<Node>> _children;
    std::vector<std::unique_ptr<Component>> _components;
    std::uint32_t _kinds = 0;
    std::vector<std::shared_ptr<TaskState>> _tasks;

    Vec2 _anchorMin{0.5f, 0.5f};
    Vec2 _anchorMax{0.5f, 0.5f};
    Vec2 _pivot{0.5f, 0.5f};
    Vec2 _position{};
    Vec2 _size{100, 100};
    float _rotation = 0;
    Vec2 _scale{1, 1};

    mutable std::uint64_t _worldGeneration = 0;
    mutable Affine2D _world;

    friend Node& Instantiate(const Node& original, Node* parent);
};

// A deep copy of `original` (its components, children and active flags) as the last child of
// `parent` (or as a free root of `original`'s scene when `parent` is null). Templates are usually
// inactive nodes; the copy keeps that flag, so callers activate it when it is filled in.
Node& Instantiate(const Node& original, Node* parent);
inline Node& Instantiate(const Node& original, Node& parent) { return Instantiate(original, &parent); }
// Free-function forms that take null safely, for code that passes a destroy operation around.
void Destroy(Node* node);
void DestroyImmediate(Node* node);

// ---------------------------------------------------------------------------------------------
// Template members.

template <class T>
std::unique_ptr<Component> Node::CloneComponent(const Component& c) {
    if constexpr (std::is_copy_constructible_v<T>) {
        return std::make_unique<T>(static_cast<const T&>(c));
    } else {
        return nullptr;
    }
}

template <class T, class... Args>
T& Node::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent<T>: T must derive from engine::Component");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    AttachComponent(std::move(component), &Node::CloneComponent<T>);
    return ref;
}

// Engine component families are found by their kind bit; other types by RTTI.
template <class T>
concept KindedComponent = requires {
    T::KindBit;
    typename T::KindFamily;
};

template <class T>
T* Node::GetComponent() const {
    if constexpr (KindedComponent<T>) {
        if (!(_kinds & T::KindBit)) return nullptr;
        for (const auto& c : _components) {
            if (!(c->Kinds() & T::KindBit)) continue;
            // A family's own type casts statically (only it sets its bit); a subclass needs RTTI.
            if constexpr (std::is_same_v<typename T::KindFamily, std::remove_cv_t<T>>) {
                return static_cast<T*>(c.get());
            } else if (auto* typed = dynamic_cast<T*>(c.get())) {
                return typed;
            }
        }
        return nullptr;
    } else {
        for (const auto& c : _components) {
            if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
        }
        return nullptr;
    }
}

template <class T>
T& Node::Get() const {
    T* found = GetComponent<T>();
    if (!found) {
        AssertFailed("found", "Node::Get<T>() on '" + Path() + "': the node has no such component; add it in the scene "
                     "builder (AddComponent<T>) or use GetComponent<T>() and check for null", __FILE__, __LINE__);
    }
    return *found;
}

template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (const auto& child : _children) {
        if (T* found = child->GetComponentInChildren<T>(includeInactive)) return found;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    std::vector<const Node*> stack{this};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (!includeInactive && !n->_activeInHierarchy) continue;
        for (const auto& c : n->_components) {
            if constexpr (KindedComponent<T>) {
                if (!(c->Kinds() & T::KindBit)) continue;
            }
            if (auto* typed = dynamic_cast<T*>(c.get())) out.push_back(typed);
        }
        for (auto it = n->_children.rbegin(); it != n->_children.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

template <class T>
T* Node::GetComponentInParent() const {
    for (const Node* n = this; n; n = n->_parent) {
        if (T* found = n->GetComponent<T>()) return found;
    }
    return nullptr;
}

}  // namespace engine
