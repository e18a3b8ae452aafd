#include "shell/FrontRule.h"

#include "engine/App.h"
#include "engine/Behaviour.h"
#include "engine/Canvas.h"
#include "engine/Node.h"

namespace shell {
namespace {

// Holds the scene-loaded subscription for as long as its survivor node lives (the app's run).
class FrontRuleListener final : public engine::Behaviour {
public:
    void Awake() override {
        engine::App* app = GetApp();
        _scenes = &app->Scenes();
        // Called on the main thread by the scene manager, after the scene's behaviours woke.
        _listener = _scenes->SceneLoaded.AddListener([](engine::Scene& scene, engine::LoadSceneMode) {
            engine::Node* top = scene.FindRoot("Canvas");
            if (!top) top = scene.FindRoot("Login");
            if (!top) return;
            if (auto* canvas = top->GetComponent<engine::Canvas>()) canvas->SetDrawOrder(1);
        });
    }
    void OnDestroy() override {
        if (_scenes) _scenes->SceneLoaded.RemoveListener(_listener);
    }

private:
    engine::SceneManager* _scenes = nullptr;
    engine::ListenerId _listener = 0;
};

}  // namespace

bool FrontRule::IsInstalled(const engine::App& app) {
    return app.Scenes().Survivors().FindRoot("FrontRule") != nullptr;
}

void FrontRule::Install(engine::App& app) {
    if (IsInstalled(app)) return;
    app.Scenes().Survivors().CreateRoot("FrontRule").AddComponent<FrontRuleListener>();
}

}  // namespace shell
