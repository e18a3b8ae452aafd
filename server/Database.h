#pragma once
// The service's storage connection, whichever engine holds the data: the SQLite file in the data
// directory (SqliteDatabase, the default) or a PostgreSQL server (PostgresDatabase). Queries are
// written once, in the SQL both understand; each implementation says what it translates. A
// connection belongs to one thread at a time.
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
#include <utility>

#include "server/ServiceOptions.h"
#include "server/Statement.h"
#include "service/Result.h"

namespace server {

using service::Result;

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
    // Opens (creating when absent) the SQLite database file and applies the connection settings.
    // Does not migrate: see Migrations.h. `limits` keep the write-ahead log small.
    static Result<std::unique_ptr<Database>> Open(const std::string& path, int busyTimeoutMs = 5000,
                                                  DatabaseLimits limits = {});
    // The store `limits.Url` names: a PostgreSQL connection for a postgresql:// or postgres:// URI,
    // else the SQLite file at `sqlitePath`.
    static Result<std::unique_ptr<Database>> Connect(const std::string& sqlitePath, const DatabaseLimits& limits);
    static bool IsPostgresUrl(std::string_view url);

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    virtual ~Database() = default;

    // Runs SQL text without parameters (schema changes). Never pass outside input here.
    virtual Result<void> Execute(std::string_view sql) = 0;
    // Runs one of Migrations' schema steps, written in SQLite's form.
    virtual Result<void> ApplySchemaStep(std::string_view sql) = 0;

    // A prepared statement for `sql`, cached by its text. The text must be a constant of the
    // code; every value goes through Bind. Asserts when the SQL does not prepare.
    virtual StatementLease Query(std::string_view sql) = 0;

    // Rows changed by the last statement that ran on this connection.
    virtual int Changes() const = 0;
    // "ok" when the stored data is sound, else what is wrong.
    virtual std::string IntegrityCheck() = 0;

    // A value that changes whenever anything was committed to the store since the last call that
    // gave the same value, by any connection of any process. Answer caches key on it.
    virtual std::pair<uint64_t, uint64_t> ChangeStamp() = 0;

    // The number of schema steps applied (see Migrations). ReadSchemaVersion runs inside the
    // migration's transaction and keeps other services from migrating until it ends.
    virtual Result<int> ReadSchemaVersion() = 0;
    virtual Result<void> WriteSchemaVersion(int version) = 0;

    // Transaction's primitives. Begin makes writers wait for each other (one writer at a time, as
    // the code relies on) and fails when that wait passes the connection's timeout.
    virtual Result<void> Begin() = 0;
    virtual Result<void> Commit() = 0;
    virtual void Rollback() = 0;
};

// Begins on construction (takes the write lock at once, so two writers never deadlock on an
// upgrade), rolls back on destruction unless Commit() succeeded.
class Transaction {
public:
    explicit Transaction(Database& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // False when the begin failed (busy past the timeout); nothing of the transaction may run then.
    bool Started() const { return _started; }
    Result<void> Commit();

private:
    Database& _db;
    bool _started = false;
    bool _done = false;
};

}  // namespace server
