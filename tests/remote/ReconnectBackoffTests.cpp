// The reconnect back-off on the engine's manual clock: delays that double up to the cap, the random
// share taken off each within its bounds, a fresh start after a connection that stayed up, and the
// due time of the scheduled attempt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/ManualClock.h"
#include "remote/ReconnectBackoff.h"

namespace remote {
namespace {

// The step of the n-th close in a row (0-based) with the default options: 1, 2, 4, ... up to 30.
double Step(int n) { return std::min(30.0, static_cast<double>(1 << std::min(n, 20))); }

TEST(ReconnectBackoffTest, DelaysDoubleUpToTheCapAndEachLosesAtMostTheJitterShare) {
    const ReconnectBackoff::Options options;
    ASSERT_EQ(options.FirstDelaySeconds, 1);
    ASSERT_EQ(options.MaxDelaySeconds, 30);
    std::vector<std::set<double>> seen(10);
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        engine::ManualClock clock(100);
        ReconnectBackoff backoff(clock, options, seed);
        for (int n = 0; n < 10; ++n) {
            // Each connection closes as soon as it opened: none of them was healthy.
            backoff.Opened();
            clock.Advance(0.05);
            const double delay = backoff.Closed();
            EXPECT_LE(delay, Step(n)) << "seed " << seed << ", close " << n;
            EXPECT_GE(delay, Step(n) * (1 - options.Jitter)) << "seed " << seed << ", close " << n;
            EXPECT_EQ(backoff.Failures(), n + 1);
            seen[static_cast<size_t>(n)].insert(delay);
            clock.Advance(delay);
        }
    }
    // Jittered: devices that lost the service together do not all come back at the same moment.
    for (size_t n = 0; n < seen.size(); ++n) EXPECT_GT(seen[n].size(), 30u) << "close " << n;
}

TEST(ReconnectBackoffTest, WithoutJitterTheDelaysAreTheStepsAndTheAttemptIsDueAfterIt) {
    engine::ManualClock clock;
    ReconnectBackoff::Options options;
    options.Jitter = 0;
    ReconnectBackoff backoff(clock, options, 7);
    EXPECT_FALSE(backoff.Scheduled());
    EXPECT_FALSE(backoff.Due());
    std::vector<double> delays;
    for (int n = 0; n < 8; ++n) {
        delays.push_back(backoff.Closed());
        EXPECT_TRUE(backoff.Scheduled());
        EXPECT_DOUBLE_EQ(backoff.SecondsLeft(), delays.back());
        clock.Advance(delays.back() - 0.01);
        EXPECT_FALSE(backoff.Due()) << n;
        clock.Advance(0.01);
        EXPECT_TRUE(backoff.Due()) << n;
        EXPECT_EQ(backoff.SecondsLeft(), 0);
        backoff.Started();
        EXPECT_FALSE(backoff.Scheduled());
        EXPECT_FALSE(backoff.Due());
    }
    EXPECT_EQ(delays, (std::vector<double>{1, 2, 4, 8, 16, 30, 30, 30}));
}

TEST(ReconnectBackoffTest, AConnectionThatStayedUpStartsTheDelaysAgain) {
    struct Case {
        double OpenSeconds;
        double NextDelay;
    };
    // After three quick closes (1, 2, 4) the fourth connection stays open for a while.
    const std::vector<Case> cases{{9.9, 8}, {10, 1}, {300, 1}};
    for (const Case& c : cases) {
        engine::ManualClock clock;
        ReconnectBackoff::Options options;
        options.Jitter = 0;
        ReconnectBackoff backoff(clock, options, 1);
        for (int n = 0; n < 3; ++n) {
            backoff.Opened();
            clock.Advance(backoff.Closed());
        }
        backoff.Opened();
        EXPECT_FALSE(backoff.Scheduled());
        clock.Advance(c.OpenSeconds);
        EXPECT_DOUBLE_EQ(backoff.Closed(), c.NextDelay) << "open for " << c.OpenSeconds << " s";
    }
    // A failed attempt that never opened does not count as healthy however long it took.
    engine::ManualClock clock;
    ReconnectBackoff::Options options;
    options.Jitter = 0;
    ReconnectBackoff backoff(clock, options, 1);
    clock.Advance(backoff.Closed());
    clock.Advance(60);
    EXPECT_DOUBLE_EQ(backoff.Closed(), 2);
    backoff.Reset();
    EXPECT_FALSE(backoff.Scheduled());
    EXPECT_EQ(backoff.Failures(), 0);
    EXPECT_DOUBLE_EQ(backoff.Closed(), 1);
}

}  // namespace
}  // namespace remote
