// Bursts of writes: each account may post only so many comments and messages a minute (429 with
// Retry-After beyond), and the database's write-ahead log is back under its size limit after a
// burst instead of keeping the burst's size.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/ServiceHarness.h"
#include "service/Json.h"

namespace server::test {
namespace {

TEST(WriteLimits, EachAccountGetsSoManyCommentsAndMessagesAMinute) {
    ServiceHarness service{[](ServiceOptions& options) {
        options.WriteRate.PerWindow = 4;
        options.WriteRate.WindowMs = 60 * 1000;
    }};
    ASSERT_TRUE(service.Started()) << service.StartError();
    service.Freeze();
    const auto mia = service.SignIn("mia");
    const auto ned = service.SignIn("ned");
    ASSERT_TRUE(mia.AccessToken && ned.AccessToken);
    const auto first = service.Call("POST", "/api/workout/users/messages",
                                    R"({"CreatorId":")" + *ned.Id + R"(","ReceiverId":")" + *mia.Id +
                                        R"(","Content":"hi"})",
                                    *ned.AccessToken);
    ASSERT_EQ(first.Status, 200) << first.Body;
    const std::string thread = service::FromJson<std::string>(first.Body).Value();

    // Every kind of write counts against the same allowance.
    struct Write {
        std::string Path;
        std::string Body;
    };
    const std::string me = *mia.Id;
    const std::vector<Write> writes = {
        {"/api/workout/videos/fat-burn-01/comments", R"({"CreatorId":")" + me + R"(","Message":"nice"})"},
        {"/api/workout/users/messages",
         R"({"CreatorId":")" + me + R"(","ReceiverId":")" + *ned.Id + R"(","Content":"hello"})"},
        {"/api/workout/messages/" + thread + "/reply", R"({"CreatorId":")" + me + R"(","Content":"yes"})"},
        {"/api/workout/users/feedback", R"({"CreatorId":")" + me + R"(","Content":"great app"})"},
    };
    for (const auto& write : writes) {
        const auto answer = service.Call("POST", write.Path, write.Body, *mia.AccessToken);
        EXPECT_EQ(answer.Status, 200) << write.Path << ": " << answer.Body;
    }
    for (const auto& write : writes) {
        const auto answer = service.Call("POST", write.Path, write.Body, *mia.AccessToken);
        EXPECT_EQ(answer.Status, 429) << write.Path << ": " << answer.Body;
        EXPECT_EQ(answer.Header("retry-after"), "60") << write.Path;
        EXPECT_NE(answer.Body.find("too many comments and messages"), std::string::npos) << answer.Body;
    }
    // Nothing refused was stored: the video still has only the one comment of mia's.
    const auto comments = service.Call("GET", "/api/workout/videos/fat-burn-01/comments", "", "");
    ASSERT_EQ(comments.Status, 200);
    size_t mine = 0;
    for (size_t at = comments.Body.find("\"nice\""); at != std::string::npos; at = comments.Body.find("\"nice\"", at + 1))
        ++mine;
    EXPECT_EQ(mine, 1u);
    // Another account is not held up by mia's burst.
    EXPECT_EQ(service.Call("POST", writes[0].Path, R"({"CreatorId":")" + *ned.Id + R"(","Message":"me too"})",
                           *ned.AccessToken)
                  .Status,
              200);
    // Retry-After tells the truth: 59 s later still refused, at 60 s accepted again.
    service.Advance(59 * 1000);
    const auto early = service.Call("POST", writes[0].Path, writes[0].Body, *mia.AccessToken);
    EXPECT_EQ(early.Status, 429);
    EXPECT_EQ(early.Header("retry-after"), "1");
    service.Advance(1000);
    EXPECT_EQ(service.Call("POST", writes[0].Path, writes[0].Body, *mia.AccessToken).Status, 200);
}

TEST(WriteLimits, TheWriteAheadLogShrinksBackAfterABurst) {
    if (TestStore::Postgres()) GTEST_SKIP() << "the write-ahead log of the SQLite file; PostgreSQL keeps its own";
    constexpr int64_t kLimit = 512 * 1024;
    ServiceHarness service{[](ServiceOptions& options) {
        options.WriteRate.PerWindow = 100000;
        options.Storage.JournalSizeLimitBytes = kLimit;
        options.Storage.CheckpointPages = 32;
    }};
    ASSERT_TRUE(service.Started()) << service.StartError();
    const auto tia = service.SignIn("tia");
    ASSERT_TRUE(tia.AccessToken);
    const std::string body = R"({"CreatorId":")" + *tia.Id + R"(","Message":")" + std::string(3900, 'x') + R"("})";
    // About 600 pages of 4 KiB reach the log: several megabytes, far over the limit.
    for (int i = 0; i < 600; ++i) {
        const auto answer = service.Call("POST", "/api/workout/videos/fat-burn-01/comments", body, *tia.AccessToken);
        ASSERT_EQ(answer.Status, 200) << i << ": " << answer.Body;
    }
    const std::string wal = service.DataDirectory() + "/stepback.db-wal";
    ASSERT_TRUE(std::filesystem::exists(wal));
    EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(wal)), kLimit);
    EXPECT_GT(static_cast<int64_t>(std::filesystem::file_size(service.DataDirectory() + "/stepback.db")),
              600 * 3900)
        << "the burst reached the database file";
}

}  // namespace
}  // namespace server::test
