#pragma once
// A loaded screen: a name and the root nodes its builder made. Owned by the SceneManager; code
// outside the engine refers to scenes by name or holds a Scene* only within one frame.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class App;
class Node;
class SceneManager;

class Scene {
public:
    Scene(SceneManager* manager, std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return _name; }
    // Position of the scene's builder in the registry (registration order); -1 for the
    // survivors' scene of DontDestroyOnLoad nodes.
    int BuildIndex() const { return _buildIndex; }
    // Activated: its behaviours have been awakened and it draws and takes input.
    bool IsLoaded() const { return _loaded; }
    // Increases with every load, so later loaded scenes sort above earlier ones.
    std::uint64_t LoadSequence() const { return _loadSequence; }
    App* GetApp() const;
    SceneManager* Manager() const { return _manager; }

    // A new empty top-level node, last among the roots.
    Node& CreateRoot(std::string name);
    // Takes ownership of a free node as the last root.
    Node& AddRoot(std::unique_ptr<Node> node);
    const std::vector<std::unique_ptr<Node>>& RootNodes() const { return _roots; }
    std::size_t RootCount() const { return _roots.size(); }
    // The first top-level node with this name, or null.
    Node* FindRoot(std::string_view name) const;
    // "Canvas/Top/Title": a root by name, then a path below it. Null when any part is missing.
    Node* Find(std::string_view path) const;

    // Engine internals.
    std::unique_ptr<Node> ReleaseRoot(Node& node);
    void InsertRoot(std::unique_ptr<Node> node, int index);
    int RootIndex(const Node& node) const;
    void MarkLoaded(std::uint64_t sequence);
    // Destroys every root (OnDestroy runs, tasks stop).
    void DestroyAll();

private:
    SceneManager* _manager;
    std::string _name;
    int _buildIndex;
    bool _loaded = false;
    std::uint64_t _loadSequence = 0;
    std::vector<std::unique_ptr<Node>> _roots;
};

}  // namespace engine
