/*
 * Owns a list of root nodes and keeps each one's scene link, active state and lifecycle in step
 * with it. Roots enter through InsertRoot and leave through ReleaseRoot or DestroyAll. Until
 * MarkLoaded is called, added roots are only attached; afterwards their lifecycle is refreshed on
 * insertion.
 */
#include "engine/Scene.h"

#include <algorithm>

#include "engine/Assert.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"

namespace engine {

Scene::Scene(SceneManager* manager, std::string name, int buildIndex)
    : _manager(manager), _name(std::move(name)), _buildIndex(buildIndex) {}

Scene::~Scene() { DestroyAll(); }

App* Scene::GetApp() const { return _manager ? _manager->GetApp() : nullptr; }

Node& Scene::CreateRoot(std::string name) { return AddRoot(std::make_unique<Node>(std::move(name))); }

Node& Scene::AddRoot(std::unique_ptr<Node> node) {
    ENGINE_ASSERT(node && !node->Parent() && !node->GetScene(),
                  "Scene::AddRoot: the node already has a place in a tree; use SetParent(nullptr) to make it a root");
    InsertRoot(std::move(node), -1);
    Node& ref = *_roots.back();
    return ref;
}

// An index outside 0 to the root count appends, which is how AddRoot's -1 puts the node last.
void Scene::InsertRoot(std::unique_ptr<Node> node, int index) {
    Node& ref = *node;
    if (index < 0 || index > static_cast<int>(_roots.size())) {
        _roots.push_back(std::move(node));
    } else {
        _roots.insert(_roots.begin() + index, std::move(node));
    }
    // The node must know its scene and active state before RefreshLifecycle, which may run
    // component code that relies on both.
    ref.AttachToScene(this);
    ref.UpdateActiveInHierarchy(true);
    Node::InvalidateTransforms();
    if (_loaded) ref.RefreshLifecycle();
}

std::unique_ptr<Node> Scene::ReleaseRoot(Node& node) {
    auto it = std::find_if(_roots.begin(), _roots.end(), [&](const auto& r) { return r.get() == &node; });
    if (it == _roots.end()) return nullptr;
    // Ownership is moved out before the erase, so removing the entry does not destroy the node;
    // the caller now owns it.
    std::unique_ptr<Node> owned = std::move(*it);
    _roots.erase(it);
    return owned;
}

int Scene::RootIndex(const Node& node) const {
    for (std::size_t i = 0; i < _roots.size(); ++i) {
        if (_roots[i].get() == &node) return static_cast<int>(i);
    }
    return -1;
}

Node* Scene::FindRoot(std::string_view name) const {
    for (const auto& root : _roots) {
        if (root->Name() == name) return root.get();
    }
    return nullptr;
}

Node* Scene::Find(std::string_view path) const {
    const std::size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (const auto& root : _roots) {
        if (root->Name() != first) continue;
        // For "Canvas/Top/Title" the root must be named "Canvas" and is asked for "Top/Title".
        // When it lacks that path the search goes on, as several roots may share a name.
        if (Node* found = root->Find(rest)) return found;
    }
    return nullptr;
}

void Scene::MarkLoaded(std::uint64_t sequence) {
    _loaded = true;
    _loadSequence = sequence;
}

void Scene::DestroyAll() {
    // The list is read afresh each turn, because destroying a node can change it.
    while (!_roots.empty()) {
        Node* last = _roots.back().get();
        last->DestroyImmediate();
        // A root whose destruction is already under way elsewhere is dropped here.
        if (!_roots.empty() && _roots.back().get() == last) _roots.pop_back();
    }
}

}  // namespace engine
