/*
 * Opens, closes and looks up screens by name in the app that is current at the time of the call.
 * All calls go through Manager, so without an app they do nothing and the ones with a result
 * return false. A load the engine refuses is logged here, which leaves callers only a yes or no to
 * handle.
 */
#include "shell/Screens.h"

#include <string>

#include "engine/App.h"
#include "engine/Log.h"

namespace shell {
namespace {

engine::SceneManager* Manager() {
    engine::App* app = engine::App::TryCurrent();
    return app ? &app->Scenes() : nullptr;
}

// Logs only a refused load; a missing app has already made the caller return false without a log
// line.
bool Report(std::string_view name, const engine::Result<void>& result) {
    if (result) return true;
    engine::Log::Error("Cannot open screen " + std::string(name) + ": " + result.Error());
    return false;
}

}  // namespace

bool Screens::Open(std::string_view name) {
    engine::SceneManager* scenes = Manager();
    if (!scenes) return false;
    return Report(name, scenes->LoadScene(name, engine::LoadSceneMode::Additive));
}

// True means that the load was started, not that the screen is there. The operation is dropped on
// return, so a caller who needs to know must ask IsOpen later.
bool Screens::OpenAsync(std::string_view name) {
    engine::SceneManager* scenes = Manager();
    if (!scenes) return false;
    auto operation = scenes->LoadSceneAsync(name, engine::LoadSceneMode::Additive);
    if (!operation) {
        engine::Log::Error("Cannot open screen " + std::string(name) + ": " + operation.Error());
        return false;
    }
    return true;
}

bool Screens::OpenSingle(std::string_view name) {
    engine::SceneManager* scenes = Manager();
    if (!scenes) return false;
    return Report(name, scenes->LoadScene(name, engine::LoadSceneMode::Single));
}

void Screens::Close(std::string_view name) {
    if (engine::SceneManager* scenes = Manager()) scenes->UnloadScene(name);
}

bool Screens::IsOpen(std::string_view name) {
    engine::SceneManager* scenes = Manager();
    return scenes && scenes->GetSceneByName(name) != nullptr;
}

}  // namespace shell
