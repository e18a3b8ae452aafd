/*
 * Puts this screen's build function under its name, so loading that name runs
 * MyVideosScreen::Build.
 */
#include "myvideos/MyVideosScenes.h"

#include <string>

#include "engine/SceneManager.h"
#include "myvideos/MyVideosScreen.h"
#include "shell/ScreenNames.h"

namespace myvideos {

void RegisterScenes(engine::SceneManager& scenes) {
    scenes.Register(std::string(shell::ScreenNames::MyVideos), &MyVideosScreen::Build);
}

}  // namespace myvideos
