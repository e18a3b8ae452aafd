/*
 * Keeps the screen orientation in step with the loaded screen. Awake applies the rule once to the
 * screen already in front, Start subscribes to later loads, and both routes end in SetOrientation,
 * which passes the choice to ScreenRotation. The weak `instance` is shared by CreateInstance and
 * Awake, so a manager placed in a layout is reused before a new one is made.
 */
#include "platform/bridges/OrientationManager.h"

#include "engine/App.h"
#include "engine/Bind.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "platform/bridges/ScreenRotation.h"

namespace platform {

OrientationManager& OrientationManager::CreateInstance() {
    // An existing manager may not be registered yet, so the loaded scenes are searched before a
    // node is created.
    if (OrientationManager* existing = instance.Get()) return *existing;
    engine::App& app = engine::App::Current();
    for (engine::Scene* scene : app.Scenes().AllScenes()) {
        for (const auto& root : scene->RootNodes()) {
            if (auto* found = root->GetComponentInChildren<OrientationManager>(true)) {
                instance = found;
                return *found;
            }
        }
    }
    engine::Node& node = app.Scenes().Survivors().CreateRoot("OrientationManager");
    return node.AddComponent<OrientationManager>();
}

void OrientationManager::Awake() {
    // The first manager to wake keeps the slot; a later one does not replace it.
    if (!instance) instance = this;
    engine::Node& node = GetNode();
    if (node.GetScene() != &GetApp()->Scenes().Survivors()) node.DontDestroyOnLoad();
    // The screen active right now: the most recently loaded one.
    engine::SceneManager& scenes = GetApp()->Scenes();
    if (const engine::Scene* front = scenes.LastLoadedScene()) SetOrientation(front->Name());
}

void OrientationManager::Start() {
    _scenes = &GetApp()->Scenes();
    // Called on the main thread by the scene manager once a screen is active.
    _listener = _scenes->SceneLoaded.AddListener(engine::Bind(this, &OrientationManager::OnSceneLoaded));
}

void OrientationManager::OnDestroy() {
    // `_scenes` is still null when Start never ran, and then there is no listener to remove.
    if (_scenes) _scenes->SceneLoaded.RemoveListener(_listener);
}

void OrientationManager::OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode) {
    SetOrientation(scene.Name());
}

void OrientationManager::SetOrientation(const std::string& screen) {
    // The match is exact and case-sensitive: `delaycamera` would get portrait.
    if (screen == "DelayCamera") {
        ScreenRotation::AllowFreeRotation();
    } else {
        ScreenRotation::SetPortrait();
    }
    engine::Log::Warning("Orientation for " + screen + ": " +
                         (screen == "DelayCamera" ? "free rotation" : "portrait"));
}

}  // namespace platform
