#pragma once
// Keeps a warning that can repeat once per message or frame from flooding the log: the first one of
// a burst is written at once, the rest of the burst are only counted, and once the burst's window
// has passed one line tells how many were left out ("... (and N more in the last 10 s)").

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Clock.h"

namespace engine {

class RateLimitedWarning {
public:
    static constexpr double DefaultWindowSeconds = 10;

    // Measures bursts on the machine's steady clock.
    explicit RateLimitedWarning(double windowSeconds = DefaultWindowSeconds);
    // Measures bursts on `clock`, which must outlive this object.
    explicit RateLimitedWarning(const Clock& clock, double windowSeconds = DefaultWindowSeconds);
    // Writes the counts still open, so that no left-out warning goes unmentioned.
    ~RateLimitedWarning();
    RateLimitedWarning(const RateLimitedWarning&) = delete;
    RateLimitedWarning& operator=(const RateLimitedWarning&) = delete;

    // Warns with `message`, or only counts it when a warning of the same key was written less than
    // a window ago. Warnings of different keys (say, different senders) have bursts of their own.
    void Warn(const std::string& key, std::string_view message);
    // Writes the count line of each burst whose window has passed; owners call it once per frame so
    // that the count comes even when no further warning does.
    void Flush();

private:
    struct Burst {
        double Start = 0;
        std::string Message;
        int LeftOut = 0;
    };

    void WriteCount(const Burst& burst) const;

    std::unique_ptr<Clock> _ownClock;
    const Clock* _clock;
    double _windowSeconds;
    std::map<std::string, Burst> _bursts;
};

}  // namespace engine
