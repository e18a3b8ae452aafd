/*
 * Queues scene loads and unloads and carries them out in ProcessEndOfFrame, unloads first, so a
 * request made in the middle of a frame does not pull nodes from under running code. A load runs a
 * registered builder on a new Scene, then Activate adds that scene to the loaded list and wakes
 * its nodes. An asynchronous load splits these two steps over different frames and reports through
 * its AsyncOperation. The survivors' scene is kept outside the loaded list, so unloading does not
 * touch it.
 */
#include "engine/SceneManager.h"

#include <algorithm>
#include <exception>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {

SceneManager::SceneManager(App* app)
    : _app(app), _survivors(std::make_unique<Scene>(this, "DontDestroyOnLoad", -1)) {
    // Marked loaded from the start, so a root inserted here has its lifecycle refreshed at once.
    _survivors->MarkLoaded(0);
}

SceneManager::~SceneManager() { Clear(); }

void SceneManager::Register(std::string name, SceneBuilder builder) {
    for (auto& [existing, existingBuilder] : _builders) {
        if (existing == name) {
            // Replacing in place keeps the position, and with it the build index, of a name
            // registered before.
            existingBuilder = std::move(builder);
            return;
        }
    }
    _builders.emplace_back(std::move(name), std::move(builder));
}

bool SceneManager::IsRegistered(std::string_view name) const { return IndexOfBuilder(name) >= 0; }

std::vector<std::string> SceneManager::RegisteredNames() const {
    std::vector<std::string> names;
    for (const auto& entry : _builders) names.push_back(entry.first);
    return names;
}

int SceneManager::IndexOfBuilder(std::string_view name) const {
    for (std::size_t i = 0; i < _builders.size(); ++i) {
        if (_builders[i].first == name) return static_cast<int>(i);
    }
    return -1;
}

Result<void> SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    // An unknown name fails here at once; an exception thrown by the builder shows up only later,
    // in the log.
    if (!IsRegistered(name)) return Failure("no scene named '" + std::string(name) + "' is registered");
    _pending.push_back(Pending{std::string(name), mode, nullptr, nullptr, 0});
    return {};
}

Result<std::shared_ptr<AsyncOperation>> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    if (!IsRegistered(name)) return Failure("no scene named '" + std::string(name) + "' is registered");
    auto operation = std::make_shared<AsyncOperation>();
    operation->_sceneName = std::string(name);
    _pending.push_back(Pending{std::string(name), mode, operation, nullptr, 0});
    return operation;
}

bool SceneManager::UnloadScene(std::string_view name) {
    // Searches from the newest scene and skips those already queued, so two calls with the same
    // name unload two copies of it.
    for (auto it = _loaded.rbegin(); it != _loaded.rend(); ++it) {
        Scene* scene = it->get();
        if (scene->Name() != name) continue;
        if (std::find(_pendingUnloads.begin(), _pendingUnloads.end(), scene) != _pendingUnloads.end()) continue;
        _pendingUnloads.push_back(scene);
        return true;
    }
    return false;
}

Scene* SceneManager::GetSceneAt(int index) const {
    if (index < 0 || index >= static_cast<int>(_loaded.size())) return nullptr;
    return _loaded[static_cast<std::size_t>(index)].get();
}

Scene* SceneManager::GetSceneByName(std::string_view name) const {
    for (const auto& scene : _loaded) {
        if (scene->Name() == name) return scene.get();
    }
    return nullptr;
}

std::vector<Scene*> SceneManager::AllScenes() const {
    std::vector<Scene*> scenes;
    scenes.reserve(_loaded.size() + 1);
    for (const auto& scene : _loaded) scenes.push_back(scene.get());
    scenes.push_back(_survivors.get());
    return scenes;
}

Node* SceneManager::FindNode(std::string_view path) const {
    for (Scene* scene : AllScenes()) {
        if (Node* found = scene->Find(path)) return found;
    }
    return nullptr;
}

// Gives null for an unknown name or a builder that throws a std::exception; the half-built scene
// is then destroyed with its nodes.
std::unique_ptr<Scene> SceneManager::Build(const std::string& name) {
    const int index = IndexOfBuilder(name);
    if (index < 0) return nullptr;
    auto scene = std::make_unique<Scene>(this, name, index);
    try {
        _builders[static_cast<std::size_t>(index)].second(*scene);
    } catch (const std::exception& e) {
        Log::Error("Building scene '" + name + "' failed: " + e.what());
        return nullptr;
    }
    return scene;
}

void SceneManager::Activate(std::unique_ptr<Scene> scene, LoadSceneMode mode) {
    // The old scenes go only once the new one has been built, so a failed build leaves them in
    // place.
    if (mode == LoadSceneMode::Single) {
        while (!_loaded.empty()) UnloadNow(*_loaded.back());
    }
    Scene& ref = *scene;
    _loaded.push_back(std::move(scene));
    // Marked before the nodes wake, so that roots added by their Awake are refreshed by
    // InsertRoot; they are not in the snapshot below.
    ref.MarkLoaded(NextLoadSequence());
    // Awake may move roots away (DontDestroyOnLoad) or add new ones: walk a snapshot.
    std::vector<Weak<Node>> roots;
    roots.reserve(ref.RootNodes().size());
    for (const auto& root : ref.RootNodes()) roots.emplace_back(root.get());
    for (auto& root : roots) {
        // The weak reference gives null for a root that an earlier root's Awake destroyed.
        if (Node* node = root.Get()) node->RefreshLifecycle();
    }
    // The scene may have been unloaded by its own Awake; only a still-loaded scene is announced.
    for (const auto& loaded : _loaded) {
        // Only addresses are compared, since the scene behind ref may be gone by now.
        if (loaded.get() == &ref) {
            SceneLoaded.Invoke(ref, mode);
            break;
        }
    }
}

void SceneManager::UnloadNow(Scene& scene) {
    // The scene stays in the loaded list while its nodes are destroyed, so OnDestroy code still
    // sees it (as the last loaded scene when it was on top).
    SceneUnloading.Invoke(scene);
    scene.DestroyAll();
    auto it = std::find_if(_loaded.begin(), _loaded.end(), [&](const auto& s) { return s.get() == &scene; });
    // Code run by the destruction may already have removed the scene.
    if (it == _loaded.end()) return;
    std::unique_ptr<Scene> doomed = std::move(*it);
    _loaded.erase(it);
    // Drops a queued unload of this scene, which would otherwise be left pointing at a destroyed
    // object.
    std::erase(_pendingUnloads, doomed.get());
}

void SceneManager::ProcessEndOfFrame() {
    // Both queues are moved out before work starts, so requests made by callbacks wait for the
    // next call.
    auto unloads = std::move(_pendingUnloads);
    _pendingUnloads.clear();
    for (Scene* scene : unloads) {
        // Unloading one scene can take another of the batch with it, so the pointer is looked up
        // before it is used.
        const bool stillLoaded =
            std::any_of(_loaded.begin(), _loaded.end(), [&](const auto& s) { return s.get() == scene; });
        if (stillLoaded) UnloadNow(*scene);
    }

    const std::uint64_t frame = _app ? _app->Time().FrameCount() : 0;
    auto work = std::move(_pending);
    _pending.clear();
    std::vector<Pending> waiting;
    for (auto& p : work) {
        if (!p.operation) {
            // A synchronous load is built and activated in the same pass.
            if (auto scene = Build(p.name)) Activate(std::move(scene), p.mode);
            continue;
        }
        if (!p.built && p.builtInFrame == 0) {
            p.built = Build(p.name);
            p.builtInFrame = frame + 1;  // +1 keeps 0 free to mean "not built yet"
            // A failed build ends the operation too, with progress 1 and Completed invoked but no
            // scene activated.
            if (!p.built) {
                p.operation->_progress = 1;
                p.operation->_done = true;
                p.operation->Completed.Invoke();
                continue;
            }
            p.operation->_progress = 0.9f;
            waiting.push_back(std::move(p));
            continue;
        }
        // Activation waits for a later frame than the build: built in frame 7, builtInFrame is 8,
        // so frame 7 fails the test (8 > 8) and frame 8 passes (9 > 8). Until activation is
        // allowed, the built scene stays queued at progress 0.9.
        if (p.operation->_allowActivation && frame + 1 > p.builtInFrame) {
            auto operation = p.operation;
            Activate(std::move(p.built), p.mode);
            operation->_progress = 1;
            operation->_done = true;
            operation->Completed.Invoke();
            continue;
        }
        waiting.push_back(std::move(p));
    }
    // Loads requested during this pass go behind those still waiting, which keeps the order of
    // requests.
    for (auto& p : _pending) waiting.push_back(std::move(p));
    _pending = std::move(waiting);
}

// Also true for an asynchronous load that is built but still waits for activation.
bool SceneManager::IsLoading(std::string_view name) const {
    for (const Pending& p : _pending)
        if (p.name == name) return true;
    return false;
}

// Drops queued work without completing its operations and destroys scenes newest first, without
// invoking SceneUnloading. The survivors go last, so they still exist while the other scenes'
// nodes are destroyed.
void SceneManager::Clear() {
    _pending.clear();
    _pendingUnloads.clear();
    while (!_loaded.empty()) {
        _loaded.back()->DestroyAll();
        _loaded.pop_back();
    }
    if (_survivors) _survivors->DestroyAll();
}

}  // namespace engine
