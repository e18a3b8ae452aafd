// The PostgreSQL store on its own: the translation of the service's SQL, and (in the PostgreSQL
// run) the schema steps, bound values, transactions and the change stamp on a real server.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/Database.h"
#include "server/Migrations.h"
#include "server/PostgresDialect.h"
#include "server/TestStore.h"

namespace server::test {
namespace {

TEST(PostgresDialect, QueriesKeepTheirMeaningInPostgresForm) {
    struct Case {
        const char* Sqlite;
        const char* Postgres;
    };
    const Case cases[] = {
        {"SELECT id FROM users WHERE name_key = ?1 AND kind = ?12", "SELECT id FROM users WHERE name_key = $1 AND kind = $12"},
        // A question mark inside a text is the text's.
        {"SELECT '?1', \"a?2\" FROM t WHERE v = ?3", "SELECT '?1', \"a?2\" FROM t WHERE v = $3"},
        {"INSERT OR IGNORE INTO likes (user_id, video_id) VALUES (?1, ?2)",
         "INSERT INTO likes (user_id, video_id) VALUES ($1, $2) ON CONFLICT DO NOTHING"},
        {"UPDATE messages SET updated_ms = MAX(updated_ms, ?2) WHERE id = ?1",
         "UPDATE messages SET updated_ms = GREATEST(updated_ms, $2) WHERE id = $1"},
        // The aggregate keeps its name, also around an inner comma.
        {"SELECT MAX(version) FROM v", "SELECT MAX(version) FROM v"},
        {"SELECT MAX(f(a, b)) FROM v", "SELECT MAX(f(a, b)) FROM v"},
        {"VALUES (MAX(?3, (SELECT MAX(x) FROM m WHERE id = ?1)))",
         "VALUES (GREATEST($3, (SELECT MAX(x) FROM m WHERE id = $1)))"},
        {"SELECT maxima, MAX_AGE(a, b) FROM t", "SELECT maxima, MAX_AGE(a, b) FROM t"},
    };
    for (const auto& c : cases) EXPECT_EQ(PostgresDialect::Query(c.Sqlite), c.Postgres) << c.Sqlite;
}

TEST(PostgresDialect, SchemaStepsGetBigIntegersAndTheImplicitRowId) {
    const std::string schema = PostgresDialect::Schema(
        "CREATE TABLE a (\n  id TEXT PRIMARY KEY,\n  -- a note; with a semicolon\n  n INTEGER NOT NULL\n);\n"
        "CREATE TABLE b (\n  k TEXT PRIMARY KEY,\n  at INTEGER\n) WITHOUT ROWID;\nCREATE INDEX b_at ON b(at);\n");
    EXPECT_EQ(schema,
              "CREATE TABLE a (\n  rowid BIGSERIAL NOT NULL,\n  id TEXT PRIMARY KEY,\n  \n  n BIGINT  NOT NULL\n);"
              "\nCREATE TABLE b (\n  k TEXT PRIMARY KEY,\n  at BIGINT \n) ;\nCREATE INDEX b_at ON b(at);");
}

class PostgresStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestStore::Postgres()) GTEST_SKIP() << "a PostgreSQL server: the PostgreSQL run";
        store = TestStore::Make();
        ASSERT_EQ(store->Error(), "");
        auto opened = Database::Connect("", DatabaseLimits{.Url = store->Url()});
        ASSERT_TRUE(opened.Ok()) << opened.Error();
        db = std::move(opened).Value();
    }

    std::unique_ptr<TestStore> store;
    std::unique_ptr<Database> db;
};

TEST_F(PostgresStore, MigrationsApplyOnceAndRefuseANewerSchema) {
    ASSERT_TRUE(Migrations::Migrate(*db).Ok());
    EXPECT_EQ(Migrations::CurrentVersion(*db), Migrations::LatestVersion());
    ASSERT_TRUE(Migrations::Migrate(*db).Ok()) << "a second run changes nothing";
    EXPECT_EQ(db->IntegrityCheck(), "ok");
    ASSERT_TRUE(db->WriteSchemaVersion(999).Ok());
    auto refused = Migrations::Migrate(*db);
    EXPECT_FALSE(refused.Ok());
    EXPECT_NE(refused.Error().find("newer"), std::string::npos);
}

TEST_F(PostgresStore, ValuesOnlyThroughBindingsAndFailedTransactionsDoNotCommit) {
    ASSERT_TRUE(db->Execute("CREATE TABLE t (v TEXT PRIMARY KEY, n BIGINT)").Ok());
    const std::string hostile = "x'); DROP TABLE t; --";
    auto insert = db->Query("INSERT INTO t (v, n) VALUES (?1, ?2)");
    insert->Bind(1, hostile).Bind(2, int64_t{1} << 40);
    ASSERT_TRUE(insert->Run()) << insert->Error();
    EXPECT_EQ(db->Changes(), 1);
    {
        auto read = db->Query("SELECT v, n, NULL FROM t");
        ASSERT_TRUE(read->Step());
        EXPECT_EQ(read->ColumnText(0), hostile);
        EXPECT_EQ(read->ColumnInt(1), int64_t{1} << 40);
        EXPECT_TRUE(read->ColumnIsNull(2));
        EXPECT_FALSE(read->Step());
    }
    // A statement that failed inside a transaction leaves nothing of it behind, and the commit
    // says so instead of reporting success.
    const auto before = db->ChangeStamp();
    {
        Transaction transaction(*db);
        ASSERT_TRUE(transaction.Started());
        auto add = db->Query("INSERT INTO t (v, n) VALUES (?1, ?2)");
        add->Bind(1, "kept?").Bind(2, 2);
        ASSERT_TRUE(add->Run());
        auto duplicate = db->Query("INSERT INTO t (v, n) VALUES (?1, ?2)");
        duplicate->Bind(1, hostile).Bind(2, 3);
        EXPECT_FALSE(duplicate->Run());
        EXPECT_FALSE(transaction.Commit().Ok());
    }
    auto count = db->Query("SELECT COUNT(*) FROM t");
    ASSERT_TRUE(count->Step());
    EXPECT_EQ(count->ColumnInt(0), 1);
    // A commit moves the stamp every connection sees.
    auto other = Database::Connect("", DatabaseLimits{.Url = store->Url()});
    ASSERT_TRUE(other.Ok());
    const auto seen = other.Value()->ChangeStamp();
    auto add = db->Query("INSERT INTO t (v, n) VALUES (?1, ?2)");
    add->Bind(1, "new").Bind(2, 4);
    ASSERT_TRUE(add->Run());
    EXPECT_NE(other.Value()->ChangeStamp(), seen);
    EXPECT_NE(db->ChangeStamp(), before);
}

TEST_F(PostgresStore, AWrongAddressIsAClearErrorWithoutThePassword) {
    auto refused = Database::Connect("", DatabaseLimits{.Url = "postgresql://stepback:hunter2-secret@127.0.0.1:1/none"});
    ASSERT_FALSE(refused.Ok());
    EXPECT_NE(refused.Error().find("cannot connect"), std::string::npos) << refused.Error();
    EXPECT_EQ(refused.Error().find("hunter2-secret"), std::string::npos) << refused.Error();
    EXPECT_FALSE(Database::Connect("", DatabaseLimits{.Url = "mysql://x"}).Ok());
}

}  // namespace
}  // namespace server::test
