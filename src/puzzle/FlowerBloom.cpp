/*
 * Moves the flower's openness towards the animator's Bloom state by a share of the frame time.
 */
#include "puzzle/FlowerBloom.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/App.h"
#include "engine/Blossom.h"
#include "engine/Node.h"
#include "puzzle/PuzzleNames.h"

namespace puzzle {

void FlowerBloom::Update() {
    auto* blossom = GetNode().GetComponent<engine::Blossom>();
    const auto* animator = GetNode().GetComponent<engine::Animator>();
    if (!blossom || !animator) return;
    const bool open = animator->GetBool(PuzzleNames::Bloom);
    const float dt = GetApp()->Time().DeltaTime();
    const float now = blossom->Openness();
    // With 0.6 s to open, a 0.03 s frame adds 0.05. A duration of zero or less takes the full step
    // at once.
    if (open && now < 1) blossom->SetOpenness(now + (OpenSeconds > 0 ? dt / OpenSeconds : 1));
    if (!open && now > 0) blossom->SetOpenness(now - (CloseSeconds > 0 ? dt / CloseSeconds : 1));
}

}  // namespace puzzle
