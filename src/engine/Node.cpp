/*
 * Implements the scene tree: ownership and moves of nodes, their components' lifecycle, rect
 * transforms, destruction, tasks and cloning. A parent owns its children and a scene its roots, so
 * each move takes the unique_ptr out of one list and puts it into another. Structural changes
 * first settle the links, the scene and the active flags, and call into behaviours last, because
 * those callbacks may change or destroy the very nodes being handled. World transforms are cached
 * per node and checked against one shared generation counter.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Behaviour.h"
#include "engine/CloneMap.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/TaskScheduler.h"

namespace engine {
namespace {

// One counter serves all nodes: raising it makes each cached world transform stale without walking
// the tree. It is a plain integer with no synchronisation, so transforms must not be changed from
// several threads at once.
std::uint64_t& Generation() {
    static std::uint64_t generation = 1;
    return generation;
}

template <class T>
bool Assign(T& field, const T& value) {
    // Writing an equal value leaves the counter alone, so a layout pass that changes nothing keeps
    // the cached transforms valid.
    if (field == value) return false;
    field = value;
    ++Generation();
    return true;
}

}  // namespace

std::uint64_t Node::TransformGeneration() { return Generation(); }
void Node::InvalidateTransforms() { ++Generation(); }

Node::Node(std::string name) : _name(std::move(name)) {}

Node::~Node() {
    // DestroyImmediate has already notified the whole subtree before the destructor runs; other
    // ways of deleting a node reach the callbacks here. The flag set by the parent's walk keeps
    // children from being notified a second time.
    if (!_tearingDown) NotifyDestroy();
    Expire();
    // Tasks stop while the components and children still exist. Those are then popped from the
    // back, so the last in each list is destroyed first.
    ReleaseTasks();
    while (!_components.empty()) _components.pop_back();
    while (!_children.empty()) _children.pop_back();
}

std::string Node::Path() const {
    std::string path = _name;
    for (const Node* n = _parent; n; n = n->_parent) path = n->_name + "/" + path;
    return path;
}

// --- Activity ---------------------------------------------------------------------------------

void Node::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    // The flags of the whole subtree are updated before any lifecycle callback runs, so a callback
    // never sees a half-updated tree. A node without a parent counts as having an active one.
    UpdateActiveInHierarchy(_parent ? _parent->_activeInHierarchy : true);
    RefreshLifecycle();
}

void Node::UpdateActiveInHierarchy(bool parentActive) {
    _activeInHierarchy = parentActive && _activeSelf;
    for (auto& child : _children) child->UpdateActiveInHierarchy(_activeInHierarchy);
}

void Node::RefreshLifecycle() {
    // A callback may destroy this node, so the weak reference is tested after each one before any
    // member is touched again.
    Weak<Node> self(this);
    // Goes by index because a callback may attach or remove components, which would invalidate
    // iterators.
    for (std::size_t i = 0; i < _components.size(); ++i) {
        if (_components[i]->Kinds() & ComponentKind::Behaviour) {
            auto* behaviour = static_cast<Behaviour*>(_components[i].get());
            behaviour->RefreshLifecycle();
            if (!self) return;
        }
    }
    if (_children.empty()) return;
    // Awake and OnEnable may reparent or destroy children: walk a snapshot.
    std::vector<Weak<Node>> children;
    children.reserve(_children.size());
    for (const auto& child : _children) children.emplace_back(child.get());
    for (auto& weak : children) {
        Node* child = weak.Get();
        // A child that was destroyed or moved to another parent during an earlier callback is
        // skipped.
        if (child && child->_parent == this) child->RefreshLifecycle();
        if (!self) return;
    }
}

void Node::NotifyDestroy() {
    // Set before the callbacks, so a Destroy or DestroyImmediate call on this node from inside one
    // returns at once.
    _tearingDown = true;
    for (std::size_t i = 0; i < _components.size(); ++i) {
        if (_components[i]->Kinds() & ComponentKind::Behaviour) static_cast<Behaviour*>(_components[i].get())->RunDestroy();
    }
    // A node's own behaviours are told before those of its children.
    for (std::size_t i = 0; i < _children.size(); ++i) _children[i]->NotifyDestroy();
}

// --- Tree -------------------------------------------------------------------------------------

Node& Node::AddChild(std::string name) { return AddChild(std::make_unique<Node>(std::move(name))); }

Node& Node::AddChild(std::unique_ptr<Node> child, int index) {
    ENGINE_ASSERT(child, "Node::AddChild: null child");
    ENGINE_ASSERT(!child->_parent && !child->_scene,
                  "Node::AddChild: the node already has a place in a tree; move it with SetParent instead");
    // Taken before the pointer is moved into the list; the node itself stays at the same address.
    Node& ref = *child;
    child->_parent = this;
    // A negative index or one past the end appends the child.
    if (index < 0 || index > static_cast<int>(_children.size())) {
        _children.push_back(std::move(child));
    } else {
        _children.insert(_children.begin() + index, std::move(child));
    }
    // Scene, active flags and transforms are settled before the lifecycle refresh, so callbacks
    // find the child fully in place.
    ref.AttachToScene(_scene);
    ref.UpdateActiveInHierarchy(_activeInHierarchy);
    InvalidateTransforms();
    ref.RefreshLifecycle();
    return ref;
}

// Hands ownership to the caller, from the parent's list or from the scene's roots. The result is
// null for a free root, whose unique_ptr is held elsewhere. The caller must keep the result, or
// the node is deleted.
std::unique_ptr<Node> Node::DetachFromParent() {
    std::unique_ptr<Node> owned;
    if (_parent) {
        auto& siblings = _parent->_children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
        ENGINE_ASSERT(it != siblings.end(), "internal consistency");
        owned = std::move(*it);
        siblings.erase(it);
        _parent = nullptr;
    } else if (_scene) {
        owned = _scene->ReleaseRoot(*this);
    }
    InvalidateTransforms();
    return owned;
}

void Node::SetParent(Node* parent, bool keepWorldPosition) {
    // Nothing to do when the parent stays the same. A free node with a null parent is let through
    // to the assertion below, since it has no scene to become a root of.
    if (parent == _parent && (parent || _scene)) return;
    ENGINE_ASSERT(!parent || (parent != this && !parent->IsChildOf(*this)),
                  "Node::SetParent: a node cannot become a child of itself or of its own descendant");
    Scene* scene = parent ? parent->_scene : _scene;
    ENGINE_ASSERT(parent || scene, "Node::SetParent(nullptr): the node is in a free tree, which has no root level to "
                                   "move to; take it out with its parent's tree or give it a new parent");
    // Must be read before detaching, because the old parent's transform is part of it.
    const Affine2D oldWorld = LocalToWorld();
    std::unique_ptr<Node> self = DetachFromParent();
    ENGINE_ASSERT(self, "Node::SetParent: this node is a free node owned by a unique_ptr; give it to a parent with "
                        "AddChild(std::move(node)) or to a scene with Scene::AddRoot");
    if (parent) {
        _parent = parent;
        parent->_children.push_back(std::move(self));
        AttachToScene(parent->_scene);
    } else if (scene) {
        // Cleared first so that the node goes to the scene as one without a place.
        _scene = nullptr;
        scene->AddRoot(std::move(self));
    }
    if (keepWorldPosition) {
        // Decompose parent^-1 * oldWorld into pivot position, rotation and scale.
        const Affine2D parentWorld = _parent ? _parent->LocalToWorld() : Affine2D::Identity();
        // The transform the node needs under its new parent to stay where it was in the world.
        const Affine2D local = parentWorld.Inverse() * oldWorld;
        const float sx = std::sqrt(local.a * local.a + local.b * local.b);
        const float det = local.Determinant();
        // Dividing the determinant by the x scale keeps its sign, so a mirrored node gets a
        // negative y scale. A collapsed x axis gives 0 instead of a division by almost nothing.
        // Any shear is lost, as rotation and two scales cannot express it.
        const float sy = sx > 1e-9f ? det / sx : 0;
        // The minus sign matches counter-clockwise rotation with y pointing down: a = 0 and b = -1
        // give 90 degrees.
        const float degrees = static_cast<float>(std::atan2(-local.b, local.a) * 180.0 / 3.14159265358979323846);
        _rotation = degrees;
        _scale = {sx, sy};
        // Position is the pivot offset from the anchored reference point.
        const Vec2 pivotPos{local.tx, local.ty};
        const Rect parentRect = _parent ? _parent->LocalRect() : Rect{};
        const Vec2 anchorMinPt = parentRect.Min() + _anchorMin.Scaled(parentRect.Size());
        const Vec2 anchorMaxPt = parentRect.Min() + _anchorMax.Scaled(parentRect.Size());
        // The same reference point as in LocalTransform, and the two must stay in step. On a
        // parent spanning -100 to 100, anchors 0 and 1 with a pivot of 0.25 put it at -50; the
        // stored position is the pivot's offset from there.
        const Vec2 ref{anchorMinPt.x + (anchorMaxPt.x - anchorMinPt.x) * _pivot.x,
                       anchorMinPt.y + (anchorMaxPt.y - anchorMinPt.y) * _pivot.y};
        _position = pivotPos - ref;
    }
    // The fields above were written directly, without Assign, so the cached transforms have to be
    // invalidated by hand.
    InvalidateTransforms();
    UpdateActiveInHierarchy(_parent ? _parent->_activeInHierarchy : true);
    RefreshLifecycle();
}

int Node::SiblingIndex() const {
    if (_parent) {
        const auto& siblings = _parent->_children;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == this) return static_cast<int>(i);
        }
        return -1;
    }
    // A root asks its scene for the index; a free node counts as 0.
    return _scene ? _scene->RootIndex(*this) : 0;
}

void Node::SetSiblingIndex(int index) {
    if (!_parent) {
        if (!_scene) return;
        // Roots live in the scene's list, so the scene does the reordering.
        auto self = _scene->ReleaseRoot(*this);
        _scene->InsertRoot(std::move(self), index);
        return;
    }
    auto& siblings = _parent->_children;
    const int current = SiblingIndex();
    const int target = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    if (current == target || current < 0) return;
    auto self = std::move(siblings[static_cast<std::size_t>(current)]);
    siblings.erase(siblings.begin() + current);
    // The target is the index after the move. Moving A from 0 to 2 in A, B, C, D first leaves B,
    // C, D, and the insertion then gives B, C, A, D.
    siblings.insert(siblings.begin() + target, std::move(self));
}

bool Node::IsChildOf(const Node& ancestor) const {
    for (const Node* n = _parent; n; n = n->_parent) {
        if (n == &ancestor) return true;
    }
    return false;
}

// Each path part is matched against direct children only, and the first child of that name is
// taken with no return to later ones. An empty path gives this node.
Node* Node::Find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "/a//b" finds the same node as "a/b".
        if (part.empty()) continue;
        const Node* next = nullptr;
        for (const auto& child : current->_children) {
            if (child->_name == part) {
                next = child.get();
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Node*>(current);
}

// Searches depth first: everything under one child is examined before the next sibling, so a deep
// match under the first child wins over a later direct child.
Node* Node::FindDescendant(std::string_view name) const {
    for (const auto& child : _children) {
        if (child->_name == name) return child.get();
        if (Node* found = child->FindDescendant(name)) return found;
    }
    return nullptr;
}

App* Node::GetApp() const { return _scene ? _scene->GetApp() : nullptr; }

bool Node::IsLive() const { return _scene && _scene->IsLoaded(); }

// Every node stores its scene, so the whole subtree has to be updated together.
void Node::AttachToScene(Scene* scene) {
    _scene = scene;
    for (auto& child : _children) child->AttachToScene(scene);
}

// --- Components -------------------------------------------------------------------------------

Component& Node::AttachComponent(std::unique_ptr<Component> component, Component::Cloner cloner) {
    Component& ref = *component;
    component->_node = this;
    component->_cloner = cloner;
    _components.push_back(std::move(component));
    // Recorded before the callbacks, so that code which checks the node's kind mask already sees
    // the new component.
    _kinds |= ref.Kinds();
    ref.OnAttached();
    if (ref.Kinds() & ComponentKind::Behaviour) static_cast<Behaviour&>(ref).RefreshLifecycle();
    return ref;
}

void Node::RemoveComponent(Component& component) {
    auto it = std::find_if(_components.begin(), _components.end(), [&](const auto& c) { return c.get() == &component; });
    if (it == _components.end()) return;
    if (component.Kinds() & ComponentKind::Behaviour) static_cast<Behaviour&>(component).RunDestroy();
    // Searched again because the destroy callback may have changed the list, leaving the first
    // iterator invalid or the component already gone.
    it = std::find_if(_components.begin(), _components.end(), [&](const auto& c) { return c.get() == &component; });
    if (it == _components.end()) return;
    // Moved out of the list first, so the component is destroyed at the end of this method, when
    // the list and the mask are already consistent.
    std::unique_ptr<Component> doomed = std::move(*it);
    _components.erase(it);
    // Rebuilt from the remaining components, since another one may share bits with the one
    // removed.
    _kinds = 0;
    for (const auto& c : _components) _kinds |= c->Kinds();
}

PointerEventMask Node::PointerEventsWanted() const {
    PointerEventMask mask = 0;
    for (const auto& c : _components) {
        if (c->Enabled()) mask |= c->PointerEvents();
    }
    return mask;
}

// --- Rect -------------------------------------------------------------------------------------

void Node::SetAnchors(Vec2 min, Vec2 max) {
    Assign(_anchorMin, min);
    Assign(_anchorMax, max);
}
void Node::SetPivot(Vec2 pivot) { Assign(_pivot, pivot); }
void Node::SetPosition(Vec2 position) { Assign(_position, position); }
void Node::SetSize(Vec2 size) { Assign(_size, size); }
void Node::SetRotation(float degrees) {
    // Brings the angle into the range from 0 up to but not including 360, so -90 is stored as 270.
    float normalized = std::fmod(degrees, 360.0f);
    if (normalized < 0) normalized += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 in float, which is folded to 0.
    if (normalized >= 360.0f) normalized = 0;
    Assign(_rotation, normalized);
}
void Node::SetScale(Vec2 scale) { Assign(_scale, scale); }

// The arguments are insets from the parent's edges. In a parent 200 wide, left 10 and right 30
// give a size of -40 and a position of -10: a rect 160 wide, spanning 10 to 170.
void Node::StretchToParent(float left, float top, float right, float bottom) {
    SetAnchors({0, 0}, {1, 1});
    SetPivot({0.5f, 0.5f});
    SetSize({-(left + right), -(top + bottom)});
    SetPosition({(left - right) * 0.5f, (top - bottom) * 0.5f});
}

void Node::SetWidth(float width) {
    // Size is what is added to the stretch between the anchors, so that part is subtracted first.
    // With a parent 200 wide and anchors 0 and 0.5, a width of 150 is stored as 50.
    const float span = (_anchorMax.x - _anchorMin.x) * ParentSize().x;
    SetSize({width - span, _size.y});
}

void Node::SetHeight(float height) {
    const float span = (_anchorMax.y - _anchorMin.y) * ParentSize().y;
    SetSize({_size.x, height - span});
}

// Zero for a node without a parent, so anchors add nothing to its size.
Vec2 Node::ParentSize() const { return _parent ? _parent->RectSize() : Vec2{}; }

Vec2 Node::RectSize() const {
    // Equal anchors make the size independent of the parent, which ends the walk up the tree
    // early.
    if (_anchorMin == _anchorMax) return _size;
    return (_anchorMax - _anchorMin).Scaled(ParentSize()) + _size;
}

Rect Node::LocalRect() const {
    const Vec2 size = RectSize();
    // The local origin is the pivot: a width of 100 with a pivot of 0.25 runs from -25 to 75.
    return {-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

Affine2D Node::LocalTransform() const {
    // Stays zero without a parent, so the position of such a node is used as it stands.
    Vec2 ref{};
    if (_parent) {
        const Rect parentRect = _parent->LocalRect();
        const Vec2 minPt = parentRect.Min() + _anchorMin.Scaled(parentRect.Size());
        const Vec2 maxPt = parentRect.Min() + _anchorMax.Scaled(parentRect.Size());
        ref = {minPt.x + (maxPt.x - minPt.x) * _pivot.x, minPt.y + (maxPt.y - minPt.y) * _pivot.y};
    }
    // Points are scaled, then rotated, then moved. The origin is the pivot, so scale and rotation
    // act around it.
    Affine2D m = Affine2D::Translation(ref + _position);
    if (_rotation != 0) m = m * Affine2D::Rotation(_rotation);
    if (_scale.x != 1 || _scale.y != 1) m = m * Affine2D::Scaling(_scale);
    return m;
}

Affine2D Node::LocalToWorld() const {
    const std::uint64_t generation = Generation();
    // The cached matrix is valid only while nothing has raised the counter. After a change the
    // parent is asked first, which refreshes the ancestors' caches on the way, so siblings asked
    // next reuse them.
    if (_worldGeneration == generation) return _world;
    _world = _parent ? _parent->LocalToWorld() * LocalTransform() : LocalTransform();
    _worldGeneration = generation;
    return _world;
}

std::array<Vec2, 4> Node::WorldCorners() const {
    const Affine2D m = LocalToWorld();
    const Rect r = LocalRect();
    // Clockwise on screen from the top left, provided the node is not mirrored.
    return {m.Apply({r.Left(), r.Top()}), m.Apply({r.Right(), r.Top()}), m.Apply({r.Right(), r.Bottom()}),
            m.Apply({r.Left(), r.Bottom()})};
}

bool Node::ContainsWorldPoint(Vec2 point) const {
    const Affine2D m = LocalToWorld();
    // A node scaled to zero on an axis has no inverse transform and contains no point.
    if (std::fabs(m.Determinant()) < 1e-12f) return false;
    return LocalRect().Contains(m.Inverse().Apply(point));
}

// --- Lifetime ---------------------------------------------------------------------------------

void Node::Destroy() {
    // Queues a node at most once and ignores calls made while it is already being torn down.
    if (_destroyPending || _tearingDown) return;
    App* app = GetApp();
    if (!app) {
        DestroyImmediate();
        return;
    }
    _destroyPending = true;
    app->QueueDestroy(*this);
}

void Node::DestroyImmediate() {
    if (_tearingDown) return;
    // Callbacks run while the node is still in its tree, so they can reach its parent and scene.
    NotifyDestroy();
    std::unique_ptr<Node> owned = DetachFromParent();
    ENGINE_ASSERT(owned, "Node::DestroyImmediate: a free node is owned by its unique_ptr; reset that instead");
    // Deletes this node, so nothing may use its members afterwards.
    owned.reset();
}

void Node::DontDestroyOnLoad() {
    App* app = GetApp();
    ENGINE_ASSERT(app, "Node::DontDestroyOnLoad: the node must belong to a scene of an app");
    // ReleaseRoot below takes a root, so a nested node first moves up to the root level of its
    // scene.
    if (_parent) SetParent(nullptr);
    Scene& survivors = app->Scenes().Survivors();
    if (_scene == &survivors) return;
    std::unique_ptr<Node> self = _scene->ReleaseRoot(*this);
    _scene = nullptr;
    survivors.AddRoot(std::move(self));
}

// --- Tasks ------------------------------------------------------------------------------------

TaskHandle Node::StartTask(Task task) {
    App* app = GetApp();
    ENGINE_ASSERT(app, "Node::StartTask: the owner must belong to a scene of an app (build it in a scene builder or "
                  "attach it to a loaded scene first)");
    // Finished tasks are dropped here, which keeps the list from growing with each start.
    std::erase_if(_tasks, [](const auto& s) { return s->finished; });
    auto state = app->Tasks().Start(*this, std::move(task));
    if (!state) return {};
    // Only unfinished tasks are tracked, so that ReleaseTasks can stop them. A task may already be
    // finished when Start returns.
    if (!state->finished) _tasks.push_back(state);
    return TaskHandle(state);
}

void Node::RunTask(Task task) {
    TaskHandle handle = StartTask(std::move(task));
    handle.Detach();
}

void Node::StopAllTasks() { ReleaseTasks(); }

std::size_t Node::RunningTaskCount() const {
    return static_cast<std::size_t>(std::count_if(_tasks.begin(), _tasks.end(), [](const auto& s) { return !s->finished; }));
}

void Node::ReleaseTasks() {
    // The list is moved to a local first, so a Stop that leads back into this node cannot change
    // the list being walked.
    auto tasks = std::move(_tasks);
    _tasks.clear();
    for (auto& state : tasks) state->Stop();
}

// --- Instantiate ------------------------------------------------------------------------------

namespace {

std::unique_ptr<Node> CloneTree(const Node& original, CloneMap& map, std::vector<Component*>& copies);

}  // namespace

Node& Instantiate(const Node& original, Node* parent) {
    CloneMap map;
    std::vector<Component*> copies;
    std::unique_ptr<Node> copy = CloneTree(original, map, copies);
    // Remapping waits until the whole tree is copied, because a component may refer to a node
    // cloned after it. The copy joins its parent or scene only afterwards.
    for (Component* c : copies) c->RemapReferences(map);
    if (parent) return parent->AddChild(std::move(copy));
    Scene* scene = original.GetScene();
    ENGINE_ASSERT(scene, "Instantiate: without a parent the original must belong to a scene, which gets the copy as a root");
    return scene->AddRoot(std::move(copy));
}

namespace {

// Copies the node's settings, components and children in their original order and records each
// pair in the map. Running tasks and a pending destroy are not carried over.
std::unique_ptr<Node> CloneTree(const Node& original, CloneMap& map, std::vector<Component*>& copies) {
    auto copy = std::make_unique<Node>(original.Name());
    map.Add(&original, copy.get());
    copy->SetLayer(original.Layer());
    copy->SetActive(original.ActiveSelf());
    copy->SetAnchors(original.AnchorMin(), original.AnchorMax());
    copy->SetPivot(original.Pivot());
    copy->SetPosition(original.Position());
    copy->SetSize(original.Size());
    copy->SetRotation(original.Rotation());
    copy->SetScale(original.Scale());
    for (const auto& component : original.Components()) {
        std::unique_ptr<Component> cloned = Node::CloneOf(*component);
        if (!cloned) {
            ENGINE_ASSERT(false, "Instantiate: " + component->TypeName() + " on '" + original.Path() +
                                     "' cannot be copied; give it a copy constructor (keep task handles in components "
                                     "as engine::TaskSlot, which copies as empty)");
        }
        map.Add(component.get(), cloned.get());
        copies.push_back(&copy->AttachCloned(std::move(cloned), *component));
    }
    for (const auto& child : original.Children()) copy->AddChild(CloneTree(*child, map, copies));
    return copy;
}

}  // namespace

std::unique_ptr<Component> Node::CloneOf(const Component& component) {
    // A component attached without a cloner gives null, which the caller reports as not copyable.
    return component._cloner ? component._cloner(component) : nullptr;
}

Component& Node::AttachCloned(std::unique_ptr<Component> component, const Component& original) {
    // Passes the cloner on, so the copy can itself be cloned later.
    return AttachComponent(std::move(component), original._cloner);
}

void Destroy(Node* node) {
    if (node) node->Destroy();
}

void DestroyImmediate(Node* node) {
    if (node) node->DestroyImmediate();
}

}  // namespace engine
