#pragma once
// What the practice screens need from the app: the cameras, the coder of the delayed picture and
// its memory budget, and a maker of video players for the reference video. Owned by the app for
// the whole run; the screens keep references.

#include <cstddef>
#include <functional>
#include <memory>

#include "practice/DelayBuffer.h"

namespace platform {
class Camera;
class DelayCodec;
class VideoPlayer;
}  // namespace platform

namespace practice {

struct PracticeServices {
    platform::Camera* Camera = nullptr;
    platform::DelayCodec* Codec = nullptr;
    // The `delay_memory_budget_mb` setting, in bytes.
    std::size_t DelayBudgetBytes = DelayBuffer::DefaultBudgetBytes;
    // Under a manual clock (headless runs, tests) time can run ahead of the coder's threads; with
    // this set each capture step waits for the coder, so the shown delay stays exact.
    bool WaitForDelayCoding = false;
    // Makes the reference video's player (one per screen opening). Empty: the screen shows no
    // video and waits for a ready report that never comes.
    std::function<std::unique_ptr<platform::VideoPlayer>()> MakePlayer;
};

}  // namespace practice
