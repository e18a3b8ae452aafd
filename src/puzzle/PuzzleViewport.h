#pragma once
// Fits the puzzle's world into its play area: every frame the world node is centred on the area
// and scaled so that the world's box (WorldSize units, centred on the world's origin) fills as
// much of it as fits without being cut, whatever the display's size; an upright world in a wide
// area is turned a quarter counter-clockwise with the display.

#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Weak.h"

namespace puzzle {

class PuzzleViewport : public engine::Behaviour {
public:
    engine::Weak<engine::Node> World;
    engine::Weak<engine::Node> PlayArea;
    engine::Vec2 WorldSize{6.4f, 10.4f};

    void Update() override;
    // Places the world now (also called by Update).
    void Fit();
    std::string TypeName() const override { return "PuzzleViewport"; }
};

}  // namespace puzzle
