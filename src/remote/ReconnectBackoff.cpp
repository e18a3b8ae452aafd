/*
 * Turns the times of opens and closes into one due time, which the caller has to poll through Due;
 * a negative `_openedAt` or `_dueAt` means that none is set.
 */
#include "remote/ReconnectBackoff.h"

#include <algorithm>
#include <cmath>

#include "engine/Assert.h"

namespace remote {

ReconnectBackoff::ReconnectBackoff(const engine::Clock& clock, Options options, std::uint32_t seed)
    : _clock(clock), _options(options), _random(seed) {
    ENGINE_ASSERT(options.FirstDelaySeconds > 0 && options.MaxDelaySeconds >= options.FirstDelaySeconds,
                  "ReconnectBackoff: the first delay must be positive and no longer than the longest delay");
    ENGINE_ASSERT(options.Jitter >= 0 && options.Jitter < 1, "ReconnectBackoff: Jitter is a fraction in [0, 1)");
}

void ReconnectBackoff::Opened() {
    _openedAt = _clock.Now();
    _dueAt = -1;
}

double ReconnectBackoff::Closed() {
    const double now = _clock.Now();
    // Tested before `_openedAt` is cleared below: a further close with no open in between counts
    // as another failure, however much time has passed.
    if (_openedAt >= 0 && now - _openedAt >= _options.StableSeconds) _failures = 0;
    _openedAt = -1;
    // Doubling stops at the cap; the exponent is bounded so that long outages cannot overflow it.
    const double step = std::min(_options.MaxDelaySeconds,
                                 _options.FirstDelaySeconds * std::ldexp(1.0, std::min(_failures, 30)));
    // Raised after the step is taken, so the first close doubles nothing: by default the steps run
    // 1, 2, 4, 8, 16, then 30 for the capped 32.
    ++_failures;
    const double share = std::uniform_real_distribution<double>(0.0, _options.Jitter)(_random);
    const double delay = step * (1 - share);
    _dueAt = now + delay;
    return delay;
}

bool ReconnectBackoff::Due() const { return _dueAt >= 0 && _clock.Now() >= _dueAt; }

double ReconnectBackoff::SecondsLeft() const { return _dueAt < 0 ? 0 : std::max(0.0, _dueAt - _clock.Now()); }

void ReconnectBackoff::Reset() {
    _failures = 0;
    _openedAt = -1;
    _dueAt = -1;
}

}  // namespace remote
