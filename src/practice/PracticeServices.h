#pragma once
// What the practice screens need from the app: the cameras, the coder of the delayed picture and
// its memory budget. Owned by the app for the whole run; the screens keep references.

#include <cstddef>

#include "practice/DelayBuffer.h"

namespace platform {
class Camera;
class DelayCodec;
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
};

}  // namespace practice
