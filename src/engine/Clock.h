#pragma once
// A source of real (wall-clock) time. The app samples one Clock once per frame; SystemClock follows
// the machine's steady clock, ManualClock is stepped by tests and by headless automation runs (both
// come with this header).

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary fixed start; never decreases.
    virtual double Now() const = 0;
};

}  // namespace engine

#include "engine/ManualClock.h"
#include "engine/SystemClock.h"
