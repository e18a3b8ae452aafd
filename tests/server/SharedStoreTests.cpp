// Two service instances on one PostgreSQL database, as behind a load balancer: whatever one of them
// wrote, hands out or caches holds on the other.

#include <gtest/gtest.h>

#include "server/ServiceHarness.h"
#include "service/Json.h"

namespace server::test {
namespace {

// The first harness brings the database and the second is pointed at it in SetUp, once the first
// is known to have started. The order of the two members matters: they are destroyed in reverse,
// so the second service stops before the first one and its store go. In a skipped run second stays
// null.
class SharedStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestStore::Postgres()) GTEST_SKIP() << "several instances share a database server: the PostgreSQL run";
        ASSERT_TRUE(first.Started()) << first.StartError();
        // The harness calls this after it has set the address of its own store, so the assignment
        // wins and both services open the same database.
        second = std::make_unique<ServiceHarness>([&](ServiceOptions& options) { options.Storage.Url = first.StoreUrl(); });
        ASSERT_TRUE(second->Started()) << second->StartError();
    }

    // Reads the count from the public video list, not from the comments themselves, because the
    // list is what the workers cache. A missing video fails the test and gives -1.
    static int Comments(ServiceHarness& service, const std::string& videoId) {
        auto answer = service.Call("GET", "/api/workout/users/test/videos?type=Latest", "", "");
        EXPECT_EQ(answer.Status, 200) << answer.Body;
        auto videos = service::FromJson<std::vector<service::Video>>(answer.Body);
        EXPECT_TRUE(videos.Ok()) << answer.Body;
        for (const auto& video : videos.Value())
            if (video.Id == videoId) return video.Comments;
        ADD_FAILURE() << "no video " << videoId;
        return -1;
    }

    ServiceHarness first;
    std::unique_ptr<ServiceHarness> second;
};

TEST_F(SharedStore, ACommentWrittenThroughOneInstanceIsReadAndCountedThroughTheOther) {
    // The lists are cached by each worker of each instance; a commit through the other instance
    // must still reach them.
    const int before = Comments(first, "fat-burn-01");
    // Reading twice before the write gives the workers a list to cache and shows that the count is
    // steady without a write.
    EXPECT_EQ(Comments(first, "fat-burn-01"), before);
    const auto ivy = second->SignIn("ivy");
    auto posted = second->Call("POST", "/api/workout/videos/fat-burn-01/comments",
                               R"({"CreatorId":")" + *ivy.Id + R"(","Message":"from the other side"})", *ivy.AccessToken);
    ASSERT_EQ(posted.Status, 200) << posted.Body;
    // The harness runs two workers, and one right answer would speak only for the worker that gave
    // it, so the list is asked for several times.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Comments(first, "fat-burn-01"), before + 1) << "request " << i;
    auto comments = service::FromJson<std::vector<service::Comment>>(
        first.Call("GET", "/api/workout/videos/fat-burn-01/comments", "", "").Body);
    ASSERT_TRUE(comments.Ok());
    ASSERT_FALSE(comments.Value().empty());
    EXPECT_EQ(comments.Value()[0].Message, "from the other side");
}

// The code is made on the first instance and exchanged on the second, then offered to the first
// again, which must refuse it. The token that came from the second instance then has to pass on
// the first, for a write and for a read of the user's own messages.
TEST_F(SharedStore, CodesAndTokensFromOneInstanceWorkOnTheOther) {
    const std::string code = first.RequestCode("jon", "secret-12");
    ASSERT_FALSE(code.empty());
    auto exchanged = second->Client().Get(second->ApiUrl("/api/users/wx-login?code=" + code));
    ASSERT_EQ(exchanged.Status, 200) << exchanged.Body;
    auto user = service::FromJson<service::User>(exchanged.Body);
    ASSERT_TRUE(user.Ok());
    // The code was good once, whichever instance sees it again.
    EXPECT_NE(first.Client().Get(first.ApiUrl("/api/users/wx-login?code=" + code)).Status, 200);
    EXPECT_EQ(first.Call("PUT", "/api/workout/videos/like",
                         R"({"VideoId":"fat-burn-01","UserId":")" + *user.Value().Id + R"("})",
                         *user.Value().AccessToken)
                  .Status,
              200);
    EXPECT_EQ(first.Call("GET", "/api/workout/users/" + *user.Value().Id + "/messages", "", *user.Value().AccessToken).Status,
              200);
}

}  // namespace
}  // namespace server::test

namespace server::test {
namespace {

// Both instances get the same cap of three writes in 60 s. The writes alternate, so counted
// separately the first instance would have seen two and the second one, and the fourth write would
// still pass. The sign-in beforehand uses up none of the three.
TEST(SharedStoreWriteCap, TheCapCountsTheWritesOfEveryInstance) {
    if (!TestStore::Postgres()) GTEST_SKIP() << "several instances share a database server: the PostgreSQL run";
    auto capped = [](ServiceOptions& options) {
        options.WriteRate.PerWindow = 3;
        options.WriteRate.WindowMs = 60 * 1000;
    };
    ServiceHarness first(capped);
    ASSERT_TRUE(first.Started()) << first.StartError();
    const std::string url = first.StoreUrl();
    ServiceHarness second([&](ServiceOptions& options) {
        capped(options);
        options.Storage.Url = url;
    });
    ASSERT_TRUE(second.Started()) << second.StartError();
    const auto kim = first.SignIn("kim");
    auto comment = [&](ServiceHarness& through) {
        return through
            .Call("POST", "/api/workout/videos/fat-burn-01/comments",
                  R"({"CreatorId":")" + *kim.Id + R"(","Message":"again"})", *kim.AccessToken)
            .Status;
    };
    EXPECT_EQ(comment(first), 200);
    EXPECT_EQ(comment(second), 200);
    EXPECT_EQ(comment(first), 200);
    // The fourth within the minute, whichever instance it reaches.
    EXPECT_EQ(comment(second), 429);
    EXPECT_EQ(comment(first), 429);
    // A minute later the cap is free again.
    first.Advance(61 * 1000);
    // Each harness has a clock offset of its own, so both are moved; 61 s is just past the 60 s
    // window.
    second.Advance(61 * 1000);
    EXPECT_EQ(comment(second), 200);
}

}  // namespace
}  // namespace server::test

namespace server::test {
namespace {

// Two failures are free and the third starts a 60 s wait that both instances must keep. The last
// two guesses prove that the success on the second instance cleared the count: had it stayed at
// three, guess-005 would be the fourth failure and start a new wait, and guess-006 would get 429
// instead of 403.
TEST(SharedStoreBackOff, GuessesSpreadOverTheInstancesWaitAsOnOne) {
    if (!TestStore::Postgres()) GTEST_SKIP() << "several instances share a database server: the PostgreSQL run";
    auto backOff = [](ServiceOptions& options) {
        options.SignInBackOff.FreeFailures = 2;
        options.SignInBackOff.FirstWaitMs = 60 * 1000;
        options.SignInBackOff.LongestWaitMs = 120 * 1000;
    };
    ServiceHarness first(backOff);
    ASSERT_TRUE(first.Started()) << first.StartError();
    const std::string url = first.StoreUrl();
    ServiceHarness second([&](ServiceOptions& options) {
        backOff(options);
        options.Storage.Url = url;
    });
    ASSERT_TRUE(second.Started()) << second.StartError();
    first.SignIn("lea", "secret-12");
    // The status alone tells the outcome: 303 for a redirect with a code, 403 for a wrong pass
    // phrase, 429 while the name has to wait.
    auto attempt = [](ServiceHarness& through, const std::string& passphrase) {
        HttpAnswer answer;
        through.RequestCode("lea", passphrase, &answer);
        return answer.Status;
    };
    EXPECT_EQ(attempt(first, "guess-001"), 403);
    EXPECT_EQ(attempt(second, "guess-002"), 403);
    // The third failure, wherever it lands, starts the wait for both instances.
    EXPECT_EQ(attempt(first, "guess-003"), 403);
    EXPECT_EQ(attempt(second, "guess-004"), 429);
    EXPECT_EQ(attempt(first, "secret-12"), 429);
    // Once the wait has passed, the right pass phrase on the other instance clears the name there too.
    first.Advance(61 * 1000);
    second.Advance(61 * 1000);
    EXPECT_EQ(attempt(second, "secret-12"), 303);
    EXPECT_EQ(attempt(first, "guess-005"), 403);
    EXPECT_EQ(attempt(first, "guess-006"), 403);
}

}  // namespace
}  // namespace server::test
