#pragma once
// What a practice screen's parts share about the screen as a whole: the layout chosen, what fills
// the third picture, and how far the start has come. Named as the screen's behaviour refers to
// them; tests and the remote-camera panel read them on the screen.

#include "practice/PracticeTypes.h"

namespace practice {

struct DelayCameraState {
    practice::ThridVideoType ThridVideoType = practice::ThridVideoType::Disable;
    int layout = 0;
    // The divider's thickness in reference units.
    int space = 5;
    // The delayed picture is drawn (its countdown ended).
    bool startDisplayDelayImage = false;
    // The ready countdown at the screen's start ended.
    bool isCountDownFinished = false;
};

}  // namespace practice
