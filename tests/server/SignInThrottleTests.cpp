// The sign-in back-off under its two keys: which addresses count as one, how an address's
// failures across names make everyone there wait, and what a success or a quiet spell clears.

#include <gtest/gtest.h>

#include "server/SignInThrottle.h"

namespace server::test {
namespace {

SignInBackOffOptions SmallSettings() {
    SignInBackOffOptions options;
    options.FreeFailures = 2;
    options.FirstWaitMs = 1000;
    options.LongestWaitMs = 8000;
    options.AddressFreeFailures = 4;
    options.AddressFirstWaitMs = 500;
    options.AddressLongestWaitMs = 2000;
    options.AddressForgetMs = 60000;
    return options;
}

TEST(SignInThrottle, AddressesCountByHostOrIpv6Network) {
    struct Case {
        std::string Address;
        std::string Key;
    };
    const Case cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        {"", ""},
        {"not-an-address", "not-an-address"},
    };
    for (const auto& c : cases) EXPECT_EQ(SignInThrottle::AddressKey(c.Address), c.Key) << c.Address;
}

TEST(SignInThrottle, AnAddressFailingAcrossNamesMakesEveryoneThereWait) {
    SignInThrottle throttle(SmallSettings());
    const int64_t now = 1'000'000;
    const std::string here = "2001:db8:1:2::10";
    // One failure on each of five names: no name reaches its own limit, the address does.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "name-" + std::to_string(i);
        ASSERT_EQ(throttle.Admit(name, here, now).WaitMs, 0) << i;
        throttle.Failed(name, here, now);
    }
    ASSERT_EQ(throttle.Admit("name-4", here, now).WaitMs, 0);
    throttle.Failed("name-4", here, now);

    struct Step {
        std::string Name;
        std::string Address;
        int64_t AtMs;
        int64_t WaitMs;
        bool ByAddress;
    };
    const Step steps[] = {
        // Any name from the address waits, another host of the same /64 too ...
        {"someone-new", here, now, 500, true},
        {"name-0", "2001:db8:1:2::99", now + 100, 400, true},
        // ... but not another network, nor an IPv4 host.
        {"someone-new", "2001:db8:1:3::10", now, 0, false},
        {"someone-new", "192.0.2.7", now, 0, false},
    };
    for (const auto& step : steps) {
        const auto hold = throttle.Admit(step.Name, step.Address, step.AtMs);
        EXPECT_EQ(hold.WaitMs, step.WaitMs) << step.Name << " from " << step.Address;
        EXPECT_EQ(hold.ByAddress, step.ByAddress) << step.Name << " from " << step.Address;
        if (hold.WaitMs == 0) throttle.NotChecked(step.Name, step.Address);
    }
    // The wait doubles with each further failure, up to the cap.
    int64_t at = now + 500;
    for (const int64_t wait : {1000, 2000, 2000}) {
        ASSERT_EQ(throttle.Admit("name-x", here, at).WaitMs, 0);
        throttle.Failed("name-x", here, at);
        EXPECT_EQ(throttle.Admit("name-y", here, at).WaitMs, wait);
        at += wait;
    }
}

TEST(SignInThrottle, ASuccessClearsItsNameButNotTheAddress) {
    SignInThrottle throttle(SmallSettings());
    int64_t now = 5'000'000;
    const std::string here = "192.0.2.7";
    // Three failures on "ann": past her two free ones; the address has one free failure left.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(throttle.Admit("ann", here, now).WaitMs, 0);
        throttle.Failed("ann", here, now);
        now += 1000;
    }
    ASSERT_EQ(throttle.Admit("ann", here, now).WaitMs, 0);
    throttle.Succeeded("ann", here);
    // Ann starts afresh: her next attempt is not held, nor does a failure make her wait ...
    ASSERT_EQ(throttle.Admit("ann", here, now).WaitMs, 0);
    throttle.Failed("ann", here, now);
    EXPECT_EQ(throttle.Admit("ann", "198.51.100.1", now).WaitMs, 0);
    throttle.NotChecked("ann", "198.51.100.1");
    // ... but the address kept its count: that was its fourth and last free failure, the next one
    // makes it wait, whatever the name, also after a success of an account of the guesser's own.
    ASSERT_EQ(throttle.Admit("own-account", here, now).WaitMs, 0);
    throttle.Succeeded("own-account", here);
    ASSERT_EQ(throttle.Admit("bob", here, now).WaitMs, 0);
    throttle.Failed("bob", here, now);
    EXPECT_EQ(throttle.Admit("own-account", here, now).WaitMs, 500);
    ASSERT_EQ(throttle.Admit("own-account", here, now + 500).WaitMs, 0);
    throttle.Succeeded("own-account", here);
    EXPECT_EQ(throttle.Admit("carl", here, now + 500).WaitMs, 0) << "a success lifts its own hold";
    throttle.Failed("carl", here, now + 500);
    EXPECT_EQ(throttle.Admit("carl", here, now + 500).WaitMs, 1000);

    // A quiet spell without failures makes the address start afresh.
    const int64_t later = now + 500 + 60000;
    ASSERT_EQ(throttle.Admit("dora", here, later).WaitMs, 0);
    throttle.Failed("dora", here, later);
    EXPECT_EQ(throttle.Admit("erin", here, later).WaitMs, 0);
}

TEST(SignInThrottle, AnAttemptInFlightHoldsBothKeysUntilItIsSettled) {
    SignInThrottle throttle(SmallSettings());
    const int64_t now = 9'000'000;
    const std::string here = "127.0.0.1";
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(throttle.Admit("n" + std::to_string(i), here, now).WaitMs, 0);
        throttle.Failed("n" + std::to_string(i), here, now);
    }
    // Loopback is no exception. An attempt past the free failures holds the address while it runs:
    // a parallel one waits as if the first had failed.
    ASSERT_EQ(throttle.Admit("first", here, now).WaitMs, 0);
    EXPECT_EQ(throttle.Admit("second", here, now).WaitMs, 500);
    // The first turned out to check no pass phrase (a name that breaks the rules): nothing counts.
    throttle.NotChecked("first", here);
    EXPECT_EQ(throttle.Admit("second", here, now).WaitMs, 0);
    throttle.NotChecked("second", here);
    // A name held back for its own failures holds the attempt, and the address is not held for it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(throttle.Admit("ann", "192.0.2.9", now).WaitMs, 0);
        throttle.Failed("ann", "192.0.2.9", now);
    }
    ASSERT_EQ(throttle.Admit("ann", "192.0.2.9", now).WaitMs, 0);
    throttle.Failed("ann", "192.0.2.9", now);
    const auto held = throttle.Admit("ann", "192.0.2.10", now);
    EXPECT_EQ(held.WaitMs, 1000);
    EXPECT_FALSE(held.ByAddress);
    EXPECT_EQ(throttle.Admit("bob", "192.0.2.10", now).WaitMs, 0);
}

}  // namespace
}  // namespace server::test
