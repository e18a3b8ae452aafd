/*
 * Registers a builder for the puzzle screen and picks the level folder, which a build-time
 * definition can replace.
 */
#include "puzzle/PuzzleScenes.h"

#include "engine/SceneManager.h"
#include "puzzle/PuzzleScreen.h"
#include "shell/ScreenNames.h"

namespace puzzle {

std::string PuzzleScenes::DefaultLevelFolder() {
#ifdef STEPBACK_PUZZLE_LEVELS
    return STEPBACK_PUZZLE_LEVELS;
#else
    return "assets/puzzle";
#endif
}

void PuzzleScenes::RegisterScenes(engine::SceneManager& scenes, const std::string& levelFolder) {
    // The folder is captured by value so the builder can outlive the caller's string.
    scenes.Register(std::string(shell::ScreenNames::Puzzle),
                    [levelFolder](engine::Scene& scene) { PuzzleScreen::Build(scene, levelFolder); });
}

}  // namespace puzzle
