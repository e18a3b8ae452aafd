#pragma once
// The Database interface over one SQLite connection to the service's database file: write-ahead
// log, a busy timeout so that several connections (one per HTTP worker) wait for each other
// instead of failing, foreign keys on, and a cache of prepared statements. The SQL the service
// writes is SQLite's own, so nothing is translated.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "server/Database.h"

struct sqlite3;

namespace server {

class SqliteDatabase final : public Database {
public:
    static Result<std::unique_ptr<Database>> Open(const std::string& path, int busyTimeoutMs, DatabaseLimits limits);
    ~SqliteDatabase() override;

    Result<void> Execute(std::string_view sql) override;
    Result<void> ApplySchemaStep(std::string_view sql) override { return Execute(sql); }
    StatementLease Query(std::string_view sql) override;
    int Changes() const override;
    // PRAGMA integrity_check.
    std::string IntegrityCheck() override;
    // This process's commit count (counted after each commit) and SQLite's data_version, which
    // moves with the commits of other connections and processes.
    std::pair<uint64_t, uint64_t> ChangeStamp() override;
    // PRAGMA user_version.
    Result<int> ReadSchemaVersion() override;
    Result<void> WriteSchemaVersion(int version) override;
    // BEGIN IMMEDIATE: the write lock at once.
    Result<void> Begin() override;
    Result<void> Commit() override;
    void Rollback() override;

private:
    explicit SqliteDatabase(sqlite3* db) : _db(db) {}
    static int OnCommitted(void* self, sqlite3* db, const char* name, int pages);

    struct CachedStatement {
        std::unique_ptr<Statement> Owned;
        bool InUse = false;
    };

    sqlite3* _db;
    int _checkpointPages = 1000;
    std::unordered_map<std::string, CachedStatement> _cache;
};

}  // namespace server
