/*
 * Ties the picker's screen name to SelectAudioScreen::Build, which runs when that scene is loaded.
 */
#include "music/MusicScenes.h"

#include <string>

#include "engine/SceneManager.h"
#include "music/SelectAudioScreen.h"
#include "shell/ScreenNames.h"

namespace music {

void RegisterScenes(engine::SceneManager& scenes) {
    scenes.Register(std::string(shell::ScreenNames::SelectAudio), &SelectAudioScreen::Build);
}

}  // namespace music
