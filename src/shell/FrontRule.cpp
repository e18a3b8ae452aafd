#include "shell/FrontRule.h"

#include <algorithm>
#include <array>

#include "engine/App.h"
#include "engine/Behaviour.h"
#include "engine/Canvas.h"
#include "engine/Node.h"
#include "shell/ScreenNames.h"

namespace shell {
namespace {

constexpr std::array<std::string_view, 5> kTabScreens = {ScreenNames::Home, ScreenNames::Search, ScreenNames::Message,
                                                         ScreenNames::Profile, ScreenNames::SelectVideo};

// A tab screen that has just loaded goes under the tab bar: it takes the place in the load order
// just before "Layout", where overlays opened earlier or later all stay above it. The draw order
// of its "Canvas" still says which tab screen is in front.
void StackUnderTabBar(engine::SceneManager& scenes, engine::Scene& scene) {
    if (!FrontRule::IsTabScreen(scene.Name())) return;
    const engine::Scene* layout = scenes.GetSceneByName(ScreenNames::Layout);
    if (!layout || layout->LoadSequence() == 0) return;
    scene.MarkLoaded(layout->LoadSequence() - 1);
}

// Holds the scene-loaded subscription for as long as its survivor node lives (the app's run).
class FrontRuleListener final : public engine::Behaviour {
public:
    void Awake() override {
        engine::App* app = GetApp();
        _scenes = &app->Scenes();
        // Called on the main thread by the scene manager, after the scene's behaviours woke.
        _listener = _scenes->SceneLoaded.AddListener([scenes = _scenes](engine::Scene& scene, engine::LoadSceneMode) {
            StackUnderTabBar(*scenes, scene);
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

bool FrontRule::IsTabScreen(std::string_view screen) {
    return std::find(kTabScreens.begin(), kTabScreens.end(), screen) != kTabScreens.end();
}

bool FrontRule::IsInstalled(const engine::App& app) {
    return app.Scenes().Survivors().FindRoot("FrontRule") != nullptr;
}

void FrontRule::Install(engine::App& app) {
    if (IsInstalled(app)) return;
    app.Scenes().Survivors().CreateRoot("FrontRule").AddComponent<FrontRuleListener>();
}

}  // namespace shell
