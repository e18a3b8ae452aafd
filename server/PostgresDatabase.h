#pragma once
// The Database interface over one libpq connection to a PostgreSQL server, for deployments that
// run several service instances on one shared database. What it implements: the service's
// queries (translated by PostgresDialect), prepared statements cached per connection, the schema
// steps, transactions that serialise writers as SQLite's single writer does (a transaction-scoped
// advisory lock, waited for at most the lock timeout), and a change stamp every instance sees.
// What it does not: a pool of its own (each worker has one connection, as with SQLite), reconnect
// inside a transaction (a lost connection fails the statement and is reopened for the next), and
// a check of the server's pages (IntegrityCheck only proves the tables answer). Statements are
// prepared when they first run, so SQL the server refuses fails that statement (Failed, Error, a
// warning in the log with the statement's text and the server's primary message, never its values)
// instead of asserting in Query.

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/Database.h"
#include "server/PostgresStatement.h"

namespace server {

struct PgConnFree {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnection = std::unique_ptr<PGconn, PgConnFree>;

class PostgresDatabase final : public Database {
public:
    // Connects to `url` (a libpq connection URI). The message of a failure never holds the
    // password.
    static Result<std::unique_ptr<Database>> Open(const std::string& url);

    Result<void> Execute(std::string_view sql) override;
    Result<void> ApplySchemaStep(std::string_view sql) override;
    StatementLease Query(std::string_view sql) override;
    int Changes() const override { return _changes; }
    std::string IntegrityCheck() override;
    // The server's write-ahead log position: any commit anywhere moves it, so a cache keyed on it
    // is never stale, only sometimes dropped for another database's commits.
    std::pair<uint64_t, uint64_t> ChangeStamp() override;
    Result<int> ReadSchemaVersion() override;
    Result<void> WriteSchemaVersion(int version) override;
    Result<void> Begin() override;
    Result<void> Commit() override;
    void Rollback() override;

    // Runs a statement in PostgreSQL's form with text values and their types; prepares it on first
    // use. For PostgresStatement.
    Result<PgResult> Run(const std::string& sql, const std::vector<Oid>& types, const std::vector<const char*>& values);

private:
    PostgresDatabase(PgConnection connection, std::string url)
        : _connection(std::move(connection)), _url(std::move(url)) {}
    Result<void> Configure();
    // Reopens a connection the server closed (restart, idle kill) outside a transaction.
    bool Recover();
    Result<PgResult> Simple(std::string_view sql);

    struct CachedStatement {
        std::unique_ptr<Statement> Owned;
        bool InUse = false;
    };

    PgConnection _connection;
    std::string _url;
    int _changes = 0;
    int _nextName = 0;
    bool _inTransaction = false;
    // Server-side prepared statements by text and parameter types.
    std::unordered_map<std::string, std::string> _prepared;
    std::unordered_map<std::string, CachedStatement> _cache;
};

}  // namespace server
