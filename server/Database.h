#pragma once
// One SQLite connection to the service's database file: write-ahead log, a busy timeout so that
// several connections (one per HTTP worker) wait for each other instead of failing, foreign keys
// on, and a cache of prepared statements. A connection belongs to one thread at a time.
//
//   auto query = db.Query("SELECT name FROM users WHERE id = ?1");
//   query->Bind(1, userId);
//   if (query->Step()) name = query->ColumnText(0);
//
// Writes that belong together run inside a Transaction, which rolls back unless committed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "server/ServiceOptions.h"
#include "server/Statement.h"
#include "service/Result.h"

struct sqlite3;

namespace server {

using service::Result;

class Database;

// A cached statement on loan: reset (bindings cleared) when the lease ends.
class StatementLease {
public:
    StatementLease(Statement* statement, bool* inUse, std::unique_ptr<Statement> owned)
        : _statement(statement), _inUse(inUse), _owned(std::move(owned)) {}
    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;
    StatementLease(StatementLease&& other) noexcept;
    ~StatementLease();

    Statement* operator->() const { return _statement; }
    Statement& operator*() const { return *_statement; }

private:
    Statement* _statement;
    bool* _inUse;
    std::unique_ptr<Statement> _owned;
};

class Database {
public:
    // Opens (creating when absent) the database file and applies the connection settings. Does not
    // migrate: see Migrations.h.
    // `limits` keep the write-ahead log small (see DatabaseLimits).
    static Result<std::unique_ptr<Database>> Open(const std::string& path, int busyTimeoutMs = 5000,
                                                  DatabaseLimits limits = {});

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Runs SQL text without parameters (schema changes, pragmas). Never pass outside input here.
    Result<void> Execute(std::string_view sql);

    // A prepared statement for `sql`, cached by its text. The text must be a constant of the
    // code; every value goes through Bind. Asserts when the SQL does not prepare.
    StatementLease Query(std::string_view sql);

    int64_t LastInsertRowId() const;
    int Changes() const;
    // PRAGMA integrity_check: "ok" when the file is sound.
    std::string IntegrityCheck();

    // A number that changes whenever anything was committed to the file since the last call that
    // gave the same number: by this process (counted after each commit) or by another connection
    // or process (SQLite's data_version). Answer caches key on it.
    std::pair<uint64_t, uint64_t> ChangeStamp();

    sqlite3* Handle() const { return _db; }

private:
    explicit Database(sqlite3* db) : _db(db) {}
    static int OnCommitted(void* self, sqlite3* db, const char* name, int pages);

    struct CachedStatement {
        std::unique_ptr<server::Statement> Owned;
        bool InUse = false;
    };

    sqlite3* _db;
    int _checkpointPages = 1000;
    std::unordered_map<std::string, CachedStatement> _cache;
};

// BEGIN IMMEDIATE on construction (takes the write lock at once, so two writers never deadlock on
// an upgrade), ROLLBACK on destruction unless Commit() succeeded.
class Transaction {
public:
    explicit Transaction(Database& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // False when BEGIN failed (busy past the timeout); nothing of the transaction may run then.
    bool Started() const { return _started; }
    Result<void> Commit();

private:
    Database& _db;
    bool _started = false;
    bool _done = false;
};

}  // namespace server
