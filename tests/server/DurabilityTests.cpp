// A writer killed with SIGKILL in the middle of its writes leaves a database that is sound and
// whose transactions are whole: every comment has the creator's message that was written with it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/Database.h"
#include "server/DataSetup.h"
#include "server/Migrations.h"

namespace server::test {
namespace {

// Runs the writer program as a child three times on one database file, kills it with SIGKILL while
// it commits, then reopens the file and compares row counts. The schema, the two users and the
// video go in before the first fork, because the writer's rows refer to them. `previous` carries
// the comment count from round to round, so each round has to add to what the last one left. Count
// gives the first column of the first row, or -1 when the query has no row.
int64_t Count(Database& db, const char* sql) {
    auto query = db.Query(sql);
    return query->Step() ? query->ColumnInt(0) : -1;
}

TEST(Durability, KillDuringWritesLeavesAConsistentDatabase) {
    std::string pattern = (std::filesystem::temp_directory_path() / "stepback-kill-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    const std::string path = dir + "/stepback.db";
    {
        auto db = Database::Open(path);
        ASSERT_TRUE(db.Ok());
        ASSERT_TRUE(Migrations::Migrate(*db.Value()).Ok());
        ASSERT_TRUE(db.Value()
                        ->Execute("INSERT INTO users (id, openid, name, kind, created_ms) VALUES "
                                  "('c', 'oc', 'creator', 1, 0), ('w', 'ow', 'writer', 0, 0);"
                                  "INSERT INTO videos (id, creator_id, type, created_ms) VALUES ('v', 'c', 2, 0);")
                        .Ok());
    }
    int64_t previous = 0;
    for (int round = 0; round < 3; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(STEPBACK_DATABASE_WRITER, STEPBACK_DATABASE_WRITER, path.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit ends the forked copy without running the test
            // program's own exit handlers, and the normal exit then fails the WIFSIGNALED check in
            // the parent.
            _exit(127);
        }
        // Let it write for a while, then kill it wherever it is.
        auto db = Database::Open(path);
        ASSERT_TRUE(db.Ok());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for 200 comments more than the last round left; the deadline ends the wait if the
        // writer never gets going.
        while (Count(*db.Value(), "SELECT COUNT(*) FROM comments") < previous + 200 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // 3, 10 and 17 ms in the three rounds, so the kill falls at different points of the
        // writer's loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 7));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        db.Value().reset();

        auto reopened = Database::Open(path);
        ASSERT_TRUE(reopened.Ok());
        Database& check = *reopened.Value();
        EXPECT_EQ(check.IntegrityCheck(), "ok");
        EXPECT_EQ(Count(check, "PRAGMA foreign_key_check"), -1) << "no dangling references";
        const int64_t comments = Count(check, "SELECT COUNT(*) FROM comments");
        EXPECT_GT(comments, previous);
        EXPECT_EQ(comments, Count(check, "SELECT COUNT(*) FROM messages WHERE type = 3 AND creator_id = 'w'"))
            << "each comment and its message went in together or not at all";
        // The writer toggles a single like, so the kill leaves it either set or unset.
        EXPECT_LE(Count(check, "SELECT COUNT(*) FROM likes"), 1);
        previous = comments;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server::test
