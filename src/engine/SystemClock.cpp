/*
 * Subtracts the steady-clock reading taken at construction from the current one; being monotonic,
 * the time never runs backwards.
 */
#include "engine/SystemClock.h"

#include <chrono>

namespace engine {
namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SystemClock::SystemClock() : _start(SteadySeconds()) {}

double SystemClock::Now() const { return SteadySeconds() - _start; }

}  // namespace engine
