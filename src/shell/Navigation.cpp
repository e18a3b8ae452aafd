/*
 * Reaches into the root objects of all loaded screens on behalf of one of them. Covering and
 * uncovering form a pair joined by the caller's list, which must be kept from one call to the
 * other, as nothing is remembered here.
 */
#include "shell/Navigation.h"

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"

namespace shell {

void Navigation::CoverScreensBelow(engine::App& app, const engine::Scene& scene, Covered& covered) {
    auto& scenes = app.Scenes();
    // The top screen is the one that covers; everything loaded before it goes dark.
    for (int i = 0; i + 1 < scenes.SceneCount(); ++i) {
        // With three screens loaded the loop visits indices 0 and 1 and leaves index 2, the top
        // one, alone.
        engine::Scene* below = scenes.GetSceneAt(i);
        if (!below || below == &scene) continue;
        for (const char* name : {"Main Camera", "Canvas", "EventSystem"}) {
            // The ActiveSelf test keeps nested covers apart: a root that an earlier cover switched
            // off is not added to a second list, so closing the upper screen does not light it too
            // early.
            if (auto* root = below->FindRoot(name); root && root->ActiveSelf()) {
                root->SetActive(false);
                covered.emplace_back(root);
            }
        }
    }
}

void Navigation::UncoverScreensBelow(Covered& covered) {
    for (auto& root : covered)
        if (auto* node = root.Get()) node->SetActive(true);
    covered.clear();
}

void Navigation::SetOrientation(engine::App& app, engine::Vec2 referenceSize) {
    for (engine::Scene* scene : app.Scenes().AllScenes()) {
        for (const auto& root : scene->RootNodes()) {
            // Roots that are off, including those switched off by CoverScreensBelow, keep the
            // reference size they had.
            if (!root->ActiveInHierarchy()) continue;
            for (auto* scaler : root->GetComponentsInChildren<engine::CanvasScaler>())
                if (scaler->GetNode().GetComponent<engine::Canvas>()) scaler->SetReferenceResolution(referenceSize);
        }
    }
}

}  // namespace shell
