#pragma once
// A clock that moves only when told: tests and headless automation runs step it frame by frame.

#include "engine/Clock.h"

namespace engine {

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0) : _now(start) {}
    double Now() const override { return _now; }
    // Moves time forward; negative steps are ignored because time never runs backwards.
    void Advance(double seconds) {
        if (seconds > 0) _now += seconds;
    }
    void Set(double now) {
        if (now > _now) _now = now;
    }

private:
    double _now;
};

}  // namespace engine
