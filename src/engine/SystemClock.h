#pragma once
// The real clock of the app: the machine's steady clock, in seconds since the clock was made.

#include "engine/Clock.h"

namespace engine {

class SystemClock final : public Clock {
public:
    SystemClock();
    double Now() const override;

private:
    double _start;
};

}  // namespace engine
