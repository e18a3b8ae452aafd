#include "shell/Spinner.h"

#include <cmath>

#include "engine/Node.h"

namespace shell {

void Spinner::Update() {
    engine::Node& node = GetNode();
    // Clockwise as the user sees it, so the angle decreases.
    const float angle = node.Rotation() - DegreesPerSecond * Time().UnscaledDeltaTime();
    node.SetRotation(std::fmod(angle, 360.0f));
}

}  // namespace shell
