#pragma once
// The orientation rule: while an OrientationManager exists it applies, after every screen load,
// free rotation for "DelayCamera" and portrait for every other screen, overriding what an opener
// asked for. One instance per app, on a survivor node named "OrientationManager"; it exists only
// when a layout contains one or CreateInstance is called.

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/SceneManager.h"

namespace platform {

class OrientationManager : public engine::Behaviour {
public:
    static OrientationManager& CreateInstance();
    static OrientationManager* Instance() { return instance.Get(); }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode mode);
    // The rule for one screen name.
    static void SetOrientation(const std::string& screen);

    std::string TypeName() const override { return "OrientationManager"; }

private:
    inline static engine::Weak<OrientationManager> instance;
    engine::SceneManager* _scenes = nullptr;
    engine::ListenerId _listener = 0;
};

}  // namespace platform
