#pragma once
// The light puzzle's screen under its name. No screen of the app's navigation opens it: it is
// reached with `--open Puzzle` or the long press on the version at the foot of the profile page.
//
//   puzzle::PuzzleScenes::RegisterScenes(app.Scenes(), puzzle::PuzzleScenes::DefaultLevelFolder());

#include <string>

namespace engine {
class SceneManager;
}

namespace puzzle {

class PuzzleScenes {
public:
    // The levels shipped in the source tree's assets/puzzle.
    static std::string DefaultLevelFolder();
    static void RegisterScenes(engine::SceneManager& scenes, const std::string& levelFolder = DefaultLevelFolder());
};

}  // namespace puzzle
