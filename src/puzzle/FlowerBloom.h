#pragma once
// The flower's bloom as something to see: follows the node's animator parameter "Bloom" and opens
// the node's drawn flower (engine::Blossom) over OpenSeconds of app time, closing it faster when
// the parameter goes back to false (a new level).

#include <string>

#include "engine/Behaviour.h"

namespace puzzle {

class FlowerBloom : public engine::Behaviour {
public:
    float OpenSeconds = 0.6f;
    float CloseSeconds = 0.2f;

    void Update() override;
    std::string TypeName() const override { return "FlowerBloom"; }
};

}  // namespace puzzle
