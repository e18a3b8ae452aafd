#pragma once
// One mirror of a level: its two ends, and three flags a level may carry about what the player may
// move (kept in the file, not enforced: every mirror can be dragged and reshaped).

#include "puzzle/Vector3.h"

namespace puzzle {

struct MirrorLineData {
    bool CanMoveStart = true;
    bool CanMoveEnd = true;
    bool CanMoveMirror = true;
    Vector3 Start;
    Vector3 End;

    bool operator==(const MirrorLineData&) const = default;
};

}  // namespace puzzle
