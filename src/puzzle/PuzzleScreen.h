#pragma once
// The layout of the light puzzle: a dark full-screen scene with the puzzle's world (the light and
// its direction marker, the ray, the mirrors and the flower) fitted between a top bar (back button,
// title, level) and a bottom bar (a hint and the level buttons), which takes the display's lowest
// strip. The levels come from the folder handed to Build.

#include <string>

namespace engine {
class Scene;
}

namespace puzzle {

class PuzzleScreen {
public:
    static void Build(engine::Scene& scene, const std::string& levelFolder);
};

}  // namespace puzzle
