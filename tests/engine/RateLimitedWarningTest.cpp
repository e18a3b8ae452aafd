// The burst limiter of repeating warnings on the manual clock: one line at the start of a burst, one
// count line after it, bursts of their own per key, and nothing left out without being counted.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/ManualClock.h"
#include "engine/RateLimitedWarning.h"

using namespace engine;

namespace {

class RateLimitedWarningTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Warning) _lines.emplace_back(text);
        });
    }
    void TearDown() override { Log::SetSink({}); }

    ManualClock _clock;
    std::vector<std::string> _lines;
};

TEST_F(RateLimitedWarningTest, ABurstIsOneLineAndOneCount) {
    RateLimitedWarning limiter(_clock);
    for (int i = 0; i < 50; ++i) {
        _clock.Set(i * 0.125);
        limiter.Warn("send", "a message was dropped");
        limiter.Flush();
    }
    // 50 warnings over about 6 s: only the first is written so far.
    EXPECT_EQ(_lines, (std::vector<std::string>{"a message was dropped"}));
    _clock.Set(10);
    limiter.Flush();
    EXPECT_EQ(_lines, (std::vector<std::string>{"a message was dropped",
                                                "a message was dropped (and 49 more in the last 10 s)"}));
    // A later warning starts a new burst and is written at once; a flush without new ones adds nothing.
    limiter.Flush();
    limiter.Warn("send", "a message was dropped");
    EXPECT_EQ(_lines.size(), 3u);
    EXPECT_EQ(_lines.back(), "a message was dropped");
}

TEST_F(RateLimitedWarningTest, WhenTheCountLineComes) {
    struct Case {
        const char* Name;
        std::vector<double> WarnTimes;
        double FlushAt;
        std::vector<std::string> Expected;
    };
    const std::vector<Case> cases{
        {"one warning has no count", {0}, 20, {"w"}},
        {"inside the window nothing is counted yet", {0, 1, 2}, 9.9, {"w"}},
        {"the window ends", {0, 1, 2}, 10, {"w", "w (and 2 more in the last 10 s)"}},
        {"a warning after the window writes the count first", {0, 3, 11}, 11, {"w", "w (and 1 more in the last 10 s)", "w"}},
        {"the window starts at the burst's first warning", {0, 9, 10.5}, 10.5, {"w", "w (and 1 more in the last 10 s)", "w"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        _lines.clear();
        ManualClock clock;
        {
            RateLimitedWarning limiter(clock);
            for (double t : c.WarnTimes) {
                clock.Set(t);
                limiter.Warn("k", "w");
            }
            clock.Set(c.FlushAt);
            limiter.Flush();
            EXPECT_EQ(_lines, c.Expected);
            _lines.clear();
        }
        // Whatever was still counted when the limiter goes comes out then, never lost.
        const bool open = c.FlushAt < 10;
        EXPECT_EQ(_lines.size(), open ? 1u : 0u);
    }
}

TEST_F(RateLimitedWarningTest, KeysHaveBurstsOfTheirOwn) {
    RateLimitedWarning limiter(_clock, 5);
    limiter.Warn("camera-a", "an offer from camera-a was dropped");
    limiter.Warn("camera-b", "an offer from camera-b was dropped");
    limiter.Warn("camera-a", "an offer from camera-a was dropped");
    EXPECT_EQ(_lines, (std::vector<std::string>{"an offer from camera-a was dropped", "an offer from camera-b was dropped"}));
    _clock.Advance(5);
    limiter.Flush();
    ASSERT_EQ(_lines.size(), 3u);
    EXPECT_EQ(_lines[2], "an offer from camera-a was dropped (and 1 more in the last 5 s)");
}

}  // namespace
