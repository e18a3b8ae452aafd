/*
 * Walks from the app to the base screen's scene, its camera root and the controller there,
 * stopping at the first link that is absent.
 */
#include "community/MessageFlags.h"

#include "engine/App.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "shell/LayoutController.h"
#include "shell/ScreenNames.h"

namespace community {

void RefreshMessageFlags(engine::App* app) {
    // Callers pass their GetApp() unchecked, so null must be accepted.
    if (!app) return;
    engine::Scene* layout = app->Scenes().GetSceneByName(shell::ScreenNames::Layout);
    if (!layout) return;
    engine::Node* camera = layout->FindRoot("Main Camera");
    if (!camera) return;
    if (auto* controller = camera->GetComponent<shell::LayoutController>()) controller->UpdateMessageFlagStatus();
}

}  // namespace community
