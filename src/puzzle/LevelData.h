#pragma once
// One level of the light puzzle as its file gives it: where the light stands and how it is
// turned, where the flower grows, and the mirrors to start from. Solution holds, mirror by
// mirror, a placement that makes the flower bloom: the levels' own check that each can be solved.

#include <string>
#include <vector>

#include "puzzle/MirrorLineData.h"
#include "puzzle/Quaternion.h"
#include "puzzle/Vector3.h"

namespace puzzle {

struct LevelData {
    int Level = 0;
    Vector3 LightPosition;
    Quaternion LightRotation;
    Vector3 TargetPosition;
    std::vector<MirrorLineData> MirrorLines;
    std::vector<MirrorLineData> Solution;
    // The file the level came from, for messages.
    std::string Source;
};

}  // namespace puzzle
