/*
 * Writes the first warning of a key at once and opens a window for it; repeats inside the window
 * only raise a counter. A later Warn of that key, Flush or the destructor then writes the count.
 */
#include "engine/RateLimitedWarning.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/SystemClock.h"

namespace engine {

// _ownClock is declared before _clock, so it is already set when its pointer is taken.
RateLimitedWarning::RateLimitedWarning(double windowSeconds)
    : _ownClock(std::make_unique<SystemClock>()), _clock(_ownClock.get()), _windowSeconds(windowSeconds) {}

RateLimitedWarning::RateLimitedWarning(const Clock& clock, double windowSeconds)
    : _clock(&clock), _windowSeconds(windowSeconds) {}

RateLimitedWarning::~RateLimitedWarning() {
    for (const auto& [key, burst] : _bursts) WriteCount(burst);
}

void RateLimitedWarning::Warn(const std::string& key, std::string_view message) {
    const double now = _clock->Now();
    auto found = _bursts.find(key);
    // The window runs from the written warning, not the last repeat: with 10 s and a start at 5, a
    // repeat at 14.9 is counted, one at 15 is written.
    if (found != _bursts.end() && now - found->second.Start < _windowSeconds) {
        ++found->second.LeftOut;
        return;
    }
    if (found != _bursts.end()) WriteCount(found->second);
    Log::Warning(message);
    _bursts[key] = Burst{now, std::string(message), 0};
}

void RateLimitedWarning::Flush() {
    const double now = _clock->Now();
    for (auto it = _bursts.begin(); it != _bursts.end();) {
        if (now - it->second.Start < _windowSeconds) {
            ++it;
            continue;
        }
        WriteCount(it->second);
        it = _bursts.erase(it);
    }
}

void RateLimitedWarning::WriteCount(const Burst& burst) const {
    if (burst.LeftOut == 0) return;
    const long seconds = std::lround(_windowSeconds);
    Log::Warning(burst.Message + " (and " + std::to_string(burst.LeftOut) + " more in the last " +
                 std::to_string(seconds) + " s)");
}

}  // namespace engine
