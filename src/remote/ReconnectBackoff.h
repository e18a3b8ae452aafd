#pragma once
// How long a device waits before it opens its signalling connection again after one closed or
// failed: a delay that doubles with each failure up to a cap, shortened by a random share (so that
// devices that lost the service together do not return together), and back to the first delay
// after a connection that stayed open a while. Reads time from an engine::Clock only.

#include <cstdint>
#include <random>

#include "engine/Clock.h"

namespace remote {

class ReconnectBackoff {
public:
    struct Options {
        double FirstDelaySeconds = 1;
        double MaxDelaySeconds = 30;
        // Each delay is its step (first delay doubled per failure, capped) shortened by a random
        // share of at most this fraction: within [step * (1 - Jitter), step].
        double Jitter = 0.25;
        // A connection open at least this long counts as a healthy one: its close starts the
        // delays from the first one again.
        double StableSeconds = 10;
    };

    // `clock` is not owned and must outlive the back-off.
    explicit ReconnectBackoff(const engine::Clock& clock) : ReconnectBackoff(clock, Options{}) {}
    ReconnectBackoff(const engine::Clock& clock, Options options, std::uint32_t seed = std::random_device{}());

    // The connection opened now.
    void Opened();
    // The connection closed or the attempt failed now: schedules the next attempt and returns its
    // delay in seconds.
    double Closed();
    // Whether an attempt is scheduled and its time has come.
    bool Due() const;
    bool Scheduled() const { return _dueAt >= 0; }
    // Seconds until the scheduled attempt (0 when due or none is scheduled).
    double SecondsLeft() const;
    // The scheduled attempt is being made: nothing is scheduled any more.
    void Started() { _dueAt = -1; }
    // Forgets the failures and any scheduled attempt; the next close waits the first delay.
    void Reset();
    // Closes since the last healthy connection (or Reset).
    int Failures() const { return _failures; }
    const Options& Settings() const { return _options; }

private:
    const engine::Clock& _clock;
    Options _options;
    std::mt19937 _random;
    int _failures = 0;
    double _openedAt = -1;
    double _dueAt = -1;
};

}  // namespace remote
