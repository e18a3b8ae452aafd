#pragma once
// Turns its node steadily while active: the spinning icon of loading overlays. Real time, so it
// also turns while the app clock is paused.

#include "engine/Behaviour.h"

namespace shell {

class Spinner : public engine::Behaviour {
public:
    float DegreesPerSecond = 360;
    void Update() override;
    std::string TypeName() const override { return "Spinner"; }
};

}  // namespace shell
