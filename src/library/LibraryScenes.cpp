/*
 * Registers the builders of both screens under their names and gives the picker a refresh; the
 * link-import page gets none.
 */
#include "library/LibraryScenes.h"

#include <string>

#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "library/DownloadPageScreen.h"
#include "library/SelectVideoController.h"
#include "library/SelectVideoScreen.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenNames.h"

namespace library {

void RegisterScenes(engine::SceneManager& scenes) {
    const std::string picker(shell::ScreenNames::SelectVideo);
    scenes.Register(picker, &SelectVideoScreen::Build);
    scenes.Register(std::string(shell::ScreenNames::DownloadPage), &DownloadPageScreen::Build);
    shell::MySceneManager::SetRefresh(picker, [](engine::Node& canvas) {
        // The canvas may carry no controller, in which case the refresh does nothing.
        if (auto* controller = canvas.GetComponent<SelectVideoController>()) controller->BindPage();
    });
}

}  // namespace library
