#pragma once
// Screens as scenes: a registry of builders by name, loading on top of the loaded scenes or alone
// (single), synchronously (active from the next frame) or asynchronously (progress, activation
// held back until allowed), unloading by name at the end of the frame, load order, and the
// scene-loaded notification. Nodes marked DontDestroyOnLoad live in a separate survivors' scene
// that is never unloaded and not counted among the loaded scenes.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AsyncOperation.h"
#include "engine/Event.h"
#include "engine/Result.h"
#include "engine/Scene.h"

namespace engine {

class App;

enum class LoadSceneMode { Additive, Single };

// Builds a scene's nodes. Runs at load time, before the scene is activated: behaviours added here
// are awakened together once the builder has finished.
using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
public:
    explicit SceneManager(App* app);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    App* GetApp() const { return _app; }

    // Registers (or replaces) the builder of a scene name.
    void Register(std::string name, SceneBuilder builder);
    bool IsRegistered(std::string_view name) const;
    std::vector<std::string> RegisteredNames() const;

    // Builds and activates the scene at the end of this frame; it updates and draws from the next
    // one. Single first unloads every loaded scene. Fails for an unknown name.
    Result<void> LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Additive);
    // Builds the scene at the end of this frame and activates it at the end of a later frame,
    // once activation is allowed.
    Result<std::shared_ptr<AsyncOperation>> LoadSceneAsync(std::string_view name,
                                                           LoadSceneMode mode = LoadSceneMode::Additive);
    // Unloads the most recently loaded scene of that name at the end of this frame. False (and
    // nothing happens) when no such scene is loaded.
    bool UnloadScene(std::string_view name);

    // Loaded scenes in load order (not counting the survivors' scene).
    int SceneCount() const { return static_cast<int>(_loaded.size()); }
    Scene* GetSceneAt(int index) const;
    // The most recently loaded scene (the front screen), or null when none is loaded.
    Scene* LastLoadedScene() const { return GetSceneAt(SceneCount() - 1); }
    // The first loaded scene with that name, or null.
    Scene* GetSceneByName(std::string_view name) const;
    // Whether a load of that name was asked for and has not activated yet.
    bool IsLoading(std::string_view name) const;
    const std::vector<std::unique_ptr<Scene>>& LoadedScenes() const { return _loaded; }
    // The scene of DontDestroyOnLoad nodes; always loaded.
    Scene& Survivors() { return *_survivors; }
    const Scene& Survivors() const { return *_survivors; }
    // Every live scene: the loaded ones in load order, then the survivors.
    std::vector<Scene*> AllScenes() const;
    // "click" or "Canvas/Top": the first root of that name in any live scene (load order, then the
    // survivors), then a path below it.
    Node* FindNode(std::string_view path) const;

    // Raised when a scene has been activated (its behaviours are awake).
    Event<Scene&, LoadSceneMode> SceneLoaded;
    // Raised just before an unloaded scene's nodes are destroyed.
    Event<Scene&> SceneUnloading;

    // Engine internals: the end-of-frame step of loading and unloading.
    void ProcessEndOfFrame();
    // Destroys every scene (app shutdown).
    void Clear();
    std::uint64_t NextLoadSequence() { return ++_loadSequence; }

private:
    struct Pending {
        std::string name;
        LoadSceneMode mode;
        std::shared_ptr<AsyncOperation> operation;  // null for a synchronous load
        std::unique_ptr<Scene> built;
        std::uint64_t builtInFrame = 0;
    };
    int IndexOfBuilder(std::string_view name) const;
    std::unique_ptr<Scene> Build(const std::string& name);
    void Activate(std::unique_ptr<Scene> scene, LoadSceneMode mode);
    void UnloadNow(Scene& scene);

    App* _app;
    std::vector<std::pair<std::string, SceneBuilder>> _builders;
    std::vector<std::unique_ptr<Scene>> _loaded;
    std::unique_ptr<Scene> _survivors;
    std::vector<Pending> _pending;
    std::vector<Scene*> _pendingUnloads;
    std::uint64_t _loadSequence = 0;
};

}  // namespace engine
