/*
 * Picks the storage engine for a connection and ties statement loans and transactions to scope.
 */
#include "server/Database.h"

#include "engine/Assert.h"
#include "server/PostgresDatabase.h"
#include "server/SqliteDatabase.h"

namespace server {

// The source is left with null pointers, so its destructor neither resets the statement nor frees
// the flag.
StatementLease::StatementLease(StatementLease&& other) noexcept
    : _statement(std::exchange(other._statement, nullptr)),
      _inUse(std::exchange(other._inUse, nullptr)),
      _owned(std::move(other._owned)) {}

// Resets before clearing the flag, so the next borrower finds no old bindings.
StatementLease::~StatementLease() {
    if (_statement) _statement->Reset();
    if (_inUse) *_inUse = false;
}

bool Database::IsPostgresUrl(std::string_view url) {
    return url.starts_with("postgresql://") || url.starts_with("postgres://");
}

Result<std::unique_ptr<Database>> Database::Open(const std::string& path, int busyTimeoutMs, DatabaseLimits limits) {
    return SqliteDatabase::Open(path, busyTimeoutMs, limits);
}

Result<std::unique_ptr<Database>> Database::Connect(const std::string& sqlitePath, const DatabaseLimits& limits) {
    if (IsPostgresUrl(limits.Url)) return PostgresDatabase::Open(limits.Url);
    // Any other non-empty setting is an error, not a silent fall back to SQLite.
    if (!limits.Url.empty()) return service::Fail("the database setting is neither empty nor a postgresql:// address");
    return SqliteDatabase::Open(sqlitePath, 5000, limits);
}

Transaction::Transaction(Database& db) : _db(db) { _started = _db.Begin().Ok(); }

Transaction::~Transaction() {
    if (_started && !_done) _db.Rollback();
}

Result<void> Transaction::Commit() {
    ENGINE_ASSERT(_started, "Transaction::Commit: the transaction did not start; check Started()");
    auto done = _db.Commit();
    // A failed commit leaves _done false, so the destructor still rolls back.
    if (done.Ok()) _done = true;
    return done;
}

}  // namespace server
