/*
 * Brings one tab screen to the front, by one of two paths. A screen that is loaded already is
 * raised by draw order and perhaps refreshed within the same step, while a new one is loaded over
 * several frames behind the overlay. LastScene links one switch to the next: it names the canvas
 * to lower, and is written only once a switch has succeeded.
 */
#include "shell/MySceneManager.h"

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "service/Store.h"
#include "shell/ScreenNames.h"

namespace shell {

// Each screen has at most one refresh: a second call replaces the first, and an empty function
// removes it.
void MySceneManager::SetRefresh(const std::string& screen, Refresh refresh) {
    if (refresh) {
        _refreshes[screen] = std::move(refresh);
    } else {
        _refreshes.erase(screen);
    }
}

void MySceneManager::Reset() {
    LastScene.clear();
    LoadingPanel.Reset();
}

engine::Canvas* MySceneManager::CanvasOf(const std::string& screen) {
    engine::App* app = engine::App::TryCurrent();
    if (!app) return nullptr;
    engine::Scene* scene = app->Scenes().GetSceneByName(screen);
    if (!scene) return nullptr;
    engine::Node* root = scene->FindRoot("Canvas");
    return root ? root->GetComponent<engine::Canvas>() : nullptr;
}

namespace {

void ShowLoadingPanel(bool show) {
    if (engine::Node* panel = MySceneManager::LoadingPanel.Get()) panel->SetActive(show);
}

}  // namespace

// The name is taken by value because the task outlives the call: TabClick passes a local string
// that is gone when the loop resumes on a later frame.
engine::Task MySceneManager::LoadSceneAsync(std::string name, engine::LoadSceneMode model) {
    engine::SceneManager& scenes = engine::App::Current().Scenes();
    // Lowering comes before raising, which also covers a second tap on the tab in front: its
    // canvas goes to 0, then back to 1, and its refresh still runs.
    if (!LastScene.empty()) {
        if (engine::Canvas* previous = CanvasOf(LastScene)) previous->SetDrawOrder(0);
    }

    if (scenes.GetSceneByName(name)) {
        engine::Canvas* canvas = CanvasOf(name);
        if (!canvas) {
            engine::Log::Error("Tab screen " + name + " has no top-level Canvas");
            co_return;
        }
        canvas->SetDrawOrder(1);
        auto refresh = _refreshes.find(name);
        if (refresh != _refreshes.end()) {
            // The first test is true for every screen but "SelectVideo", so the flag is read for
            // that one alone. This method does not clear the flag.
            const bool wanted = name != ScreenNames::SelectVideo || service::Store::IsNeedRefershSelectVideoPage;
            if (wanted) refresh->second(canvas->GetNode());
        }
        LastScene = name;
        co_return;
    }

    ShowLoadingPanel(true);
    auto started = scenes.LoadSceneAsync(name, model);
    if (!started) {
        // Only an unregistered name gets here; keeping the overlay up would lock the app.
        engine::Log::Error("Tab switch to " + name + ": " + started.Error());
        ShowLoadingPanel(false);
        co_return;
    }
    std::shared_ptr<engine::AsyncOperation> operation = std::move(*started);
    // Activation is held back until the loop sees progress of at least 0.9. A reading of 0.5 only
    // waits for the next frame.
    operation->SetAllowSceneActivation(false);
    while (true) {
        if (operation->IsDone()) {
            ShowLoadingPanel(false);
            operation->SetAllowSceneActivation(true);
            operation.reset();
            LastScene = name;
            co_return;
        }
        if (operation->Progress() >= 0.9f) operation->SetAllowSceneActivation(true);
        co_await engine::Wait::NextFrame();
    }
}

}  // namespace shell
