// The link keeper on the engine's manual clock, with WebSocketStore's token source of the test's
// own: attempts after closes follow the back-off, a policy refusal waits for another access token
// however long, and nothing follows a stop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ManualClock.h"
#include "remote/LinkKeeper.h"
#include "remote/WebSocketStore.h"

namespace remote {
namespace {

class LinkKeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        WebSocketStore::SetAccessToken([this] { return _token; });
    }
    void TearDown() override { WebSocketStore::SetAccessToken(nullptr); }

    // Steps the clock by `step` for `seconds`, updating the keeper each time.
    void Run(LinkKeeper& keeper, double seconds, double step = 0.05) {
        for (double t = 0; t < seconds; t += step) {
            _clock.Advance(step);
            keeper.Update();
        }
    }

    engine::ManualClock _clock{50};
    std::string _token = "token-a";
    int _connects = 0;
};

TEST_F(LinkKeeperTest, ClosesOfEveryOtherKindAreRetriedAfterTheBackoff) {
    for (int code : {1000, 1001, 1006, 1009, 1011, 4000, 0}) {
        SCOPED_TRACE(code);
        _connects = 0;
        LinkKeeper keeper(_clock, [this] { ++_connects; });
        EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Idle);
        keeper.Connect();
        EXPECT_EQ(_connects, 1);
        EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Connecting);
        keeper.Opened();
        EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Connected);
        keeper.Closed(code);
        EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Waiting);
        EXPECT_EQ(keeper.LastCloseCode(), code);
        const double wait = keeper.SecondsUntilRetry();
        EXPECT_GT(wait, 0.7);
        EXPECT_LE(wait, 1.0);
        Run(keeper, wait - 0.1);
        EXPECT_EQ(_connects, 1);
        Run(keeper, 0.2);
        EXPECT_EQ(_connects, 2);
        EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Connecting);
        // The attempt fails too: a longer wait, and a second close report of the same end (a
        // retired connection's) neither schedules another attempt nor lengthens the wait.
        keeper.Closed(1006);
        const double second = keeper.SecondsUntilRetry();
        EXPECT_GT(second, 1.4);
        keeper.Closed(1006);
        EXPECT_DOUBLE_EQ(keeper.SecondsUntilRetry(), second);
        EXPECT_EQ(keeper.Backoff().Failures(), 2);
    }
}

TEST_F(LinkKeeperTest, AServiceThatClosesEveryConnectionIsAskedAHandfulOfTimesAMinute) {
    LinkKeeper keeper(_clock, [this] { ++_connects; });
    keeper.Connect();
    const double start = _clock.Now();
    // Every attempt (the first one too) is greeted and closed at once.
    int lastConnects = 0;
    while (_clock.Now() - start < 60) {
        _clock.Advance(1.0 / 60);
        keeper.Update();
        if (_connects != lastConnects) {
            lastConnects = _connects;
            keeper.Opened();
            keeper.Closed(1011);
        }
    }
    // At 0, 1, 3, 7, 15 and 31 s, each wait up to a quarter shorter: six or seven in the minute.
    EXPECT_GE(_connects, 6);
    EXPECT_LE(_connects, 7);
}

TEST_F(LinkKeeperTest, APolicyRefusalWaitsForAnotherAccessToken) {
    struct Case {
        const char* Name;
        std::string NextToken;
    };
    const std::vector<Case> cases{{"a new token", "token-b"}, {"signed out", ""}, {"signed in", "token-c"}};
    LinkKeeper keeper(_clock, [this] { ++_connects; });
    keeper.Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = _connects;
        keeper.Opened();
        keeper.Closed(LinkKeeper::PolicyViolation);
        EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Refused);
        EXPECT_EQ(keeper.SecondsUntilRetry(), 0);
        // Far longer than the longest back-off: the same token is never tried again.
        Run(keeper, 200, 0.25);
        EXPECT_EQ(_connects, before);
        _token = c.NextToken;
        Run(keeper, LinkKeeper::TokenCheckSeconds + 0.05);
        EXPECT_EQ(_connects, before + 1);
        EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Connecting);
    }
    // The new token is refused as well: it is not tried again either.
    keeper.Closed(LinkKeeper::PolicyViolation);
    Run(keeper, 5);
    EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Refused);
}

TEST_F(LinkKeeperTest, NothingFollowsAStop) {
    LinkKeeper keeper(_clock, [this] { ++_connects; });
    keeper.Connect();
    keeper.Opened();
    keeper.Closed(1006);
    keeper.Stop();
    EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Stopped);
    Run(keeper, 60);
    keeper.Closed(1006);
    keeper.Connect();
    Run(keeper, 60);
    EXPECT_EQ(_connects, 1);
    EXPECT_EQ(keeper.GetState(), LinkKeeper::State::Stopped);
}

}  // namespace
}  // namespace remote
