/*
 * Runs SQL over one libpq connection along two paths: Simple sends plain text for settings, schema
 * and transaction commands, and Run executes statements prepared on the server, called by the
 * PostgresStatement objects that Query lends out. Both retry once if Recover has reopened a lost
 * connection, but not while _inTransaction is set, because the new session would lack the work
 * done so far. Begin takes an advisory lock that keeps other writers waiting until Commit or
 * Rollback ends the transaction.
 */
#include "server/PostgresDatabase.h"

#include <cstdlib>
#include <cstring>

#include "engine/Log.h"
#include "server/PostgresDialect.h"

namespace server {
namespace {

// The advisory lock every writing transaction takes, so that writers run one at a time.
constexpr int64_t kWriterLock = 0x5374657062616b;  // "Stepbak"
// How long a writer waits for another one, as SQLite's busy timeout.
constexpr const char* kSettings = "SET lock_timeout = '5s'; SET client_min_messages = warning";

// Replaces libpq's default processor, which prints notices to stderr.
void IgnoreNotice(void*, const char*) {}

// libpq ends its messages with a newline; trimming it lets callers put the text inside a longer
// line.
std::string Message(PGconn* connection) {
    std::string text = PQerrorMessage(connection);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

Result<std::unique_ptr<Database>> PostgresDatabase::Open(const std::string& url) {
    PgConnection connection(PQconnectdb(url.c_str()));
    // PQconnectdb gives null only when it can't allocate; a refused connection still yields an
    // object, which holds the message and must be freed.
    if (!connection) return service::Fail("cannot connect to the database: out of memory");
    if (PQstatus(connection.get()) != CONNECTION_OK)
        return service::Fail("cannot connect to the database: " + Message(connection.get()));
    std::unique_ptr<PostgresDatabase> db(new PostgresDatabase(std::move(connection), url));
    if (auto done = db->Configure(); !done.Ok()) return service::Fail(done.Error());
    return std::unique_ptr<Database>(std::move(db));
}

// SET values belong to the session, so Recover has to run this again after each reconnect.
Result<void> PostgresDatabase::Configure() {
    PQsetNoticeProcessor(_connection.get(), IgnoreNotice, nullptr);
    return Execute(kSettings);
}

// True only if a retry makes sense: the connection was lost outside a transaction and is now open
// and configured again. An ordinary SQL error leaves the status at CONNECTION_OK, so the statement
// that caused it is not sent twice.
bool PostgresDatabase::Recover() {
    if (PQstatus(_connection.get()) == CONNECTION_OK || _inTransaction) return false;
    PQreset(_connection.get());
    if (PQstatus(_connection.get()) != CONNECTION_OK) return false;
    // Prepared statements end with their session; a name kept here would refer to nothing on the
    // new one.
    _prepared.clear();
    return Configure().Ok();
}

Result<PgResult> PostgresDatabase::Simple(std::string_view sql) {
    const std::string text(sql);
    for (int attempt = 0;; ++attempt) {
        PgResult result(PQexec(_connection.get(), text.c_str()));
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
        if (attempt == 0 && Recover()) continue;
        return service::Fail(Message(_connection.get()));
    }
}

Result<void> PostgresDatabase::Execute(std::string_view sql) {
    auto done = Simple(sql);
    if (!done.Ok()) return service::Fail(done.Error());
    return {};
}

Result<void> PostgresDatabase::ApplySchemaStep(std::string_view sql) { return Execute(PostgresDialect::Schema(sql)); }

Result<PgResult> PostgresDatabase::Run(const std::string& sql, const std::vector<Oid>& types,
                                       const std::vector<const char*>& values) {
    // The types are part of the key because the server fixes them at prepare time. The same text
    // run with int8 and text ends in "20,25,", and with a NULL in second place in "20,0,", which
    // makes two prepared statements.
    std::string key = sql;
    key += '\0';
    for (Oid type : types) key += std::to_string(type) + ",";
    for (int attempt = 0;; ++attempt) {
        auto it = _prepared.find(key);
        if (it == _prepared.end()) {
            std::string name = "s" + std::to_string(_nextName++);
            PgResult prepared(PQprepare(_connection.get(), name.c_str(), sql.c_str(), static_cast<int>(types.size()),
                                        types.data()));
            if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
                if (attempt == 0 && Recover()) continue;
                const std::string message = Message(_connection.get());
                engine::Log::Warning("database: " + message + " in: " + sql.substr(0, 160));
                return service::Fail(message);
            }
            it = _prepared.emplace(key, std::move(name)).first;
        }
        PgResult result(PQexecPrepared(_connection.get(), it->second.c_str(), static_cast<int>(values.size()),
                                       values.data(), nullptr, nullptr, 0));
        const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            // PQcmdTuples gives an empty string for commands without a row count, which atoi turns
            // into 0. For a SELECT it is the number of rows returned.
            _changes = std::atoi(PQcmdTuples(result.get()));
            return result;
        }
        if (attempt == 0 && Recover()) continue;
        _changes = 0;
        // The primary message only: the detail may quote the values of the row.
        const char* primary = result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        std::string message = primary ? primary : Message(_connection.get());
        engine::Log::Warning("database: " + message + " in: " + sql.substr(0, 160));
        return service::Fail(message);
    }
}

StatementLease PostgresDatabase::Query(std::string_view sql) {
    auto make = [&]() { return std::unique_ptr<Statement>(new PostgresStatement(*this, PostgresDialect::Query(sql))); };
    // Keyed on the untranslated text, so the dialect rewriting runs only when a statement object
    // is made. References to elements of an unordered_map survive a rehash, which lets the lease
    // keep a pointer to InUse while further queries are added.
    auto [it, inserted] = _cache.try_emplace(std::string(sql));
    CachedStatement& cached = it->second;
    if (inserted) cached.Owned = make();
    if (cached.InUse) {
        // The same query is already on loan further up the stack: use a private copy.
        auto owned = make();
        Statement* raw = owned.get();
        return StatementLease(raw, nullptr, std::move(owned));
    }
    cached.InUse = true;
    return StatementLease(cached.Owned.get(), &cached.InUse, nullptr);
}

std::string PostgresDatabase::IntegrityCheck() {
    auto done = Simple("SELECT count(*) FROM schema_version");
    return done.Ok() ? "ok" : done.Error();
}

std::pair<uint64_t, uint64_t> PostgresDatabase::ChangeStamp() {
    auto done = Simple("SELECT pg_current_wal_insert_lsn()::text");
    if (!done.Ok() || PQntuples(done.Value().get()) != 1) return {0, 0};
    // "high/low", both hexadecimal.
    const char* text = PQgetvalue(done.Value().get(), 0, 0);
    char* slash = nullptr;
    // strtoull stops at the slash and leaves the pointer there: "16/B374D848" gives {0x16,
    // 0xB374D848}.
    const uint64_t high = std::strtoull(text, &slash, 16);
    const uint64_t low = (slash && *slash == '/') ? std::strtoull(slash + 1, nullptr, 16) : 0;
    return {high, low};
}

Result<int> PostgresDatabase::ReadSchemaVersion() {
    if (auto made = Execute("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)"); !made.Ok())
        return service::Fail(made.Error());
    auto done = Simple("SELECT max(version) FROM schema_version");
    if (!done.Ok()) return service::Fail(done.Error());
    const PGresult* result = done.Value().get();
    // max() over an empty table still returns one row, holding NULL, so a new database reads as
    // version 0.
    if (PQntuples(result) != 1 || PQgetisnull(result, 0, 0)) return 0;
    return std::atoi(PQgetvalue(result, 0, 0));
}

Result<void> PostgresDatabase::WriteSchemaVersion(int version) {
    // Both commands go in one PQexec call, which the server runs as a single transaction, so a
    // failed INSERT also undoes the DELETE.
    return Execute("DELETE FROM schema_version; INSERT INTO schema_version (version) VALUES (" +
                   std::to_string(version) + ")");
}

Result<void> PostgresDatabase::Begin() {
    if (auto begun = Execute("BEGIN"); !begun.Ok()) return begun;
    // Set before the lock is requested: if the connection drops while waiting, a retry on a new
    // session would have no BEGIN, and the transaction-scoped lock would be released as soon as
    // its statement ended.
    _inTransaction = true;
    auto locked = Execute("SELECT pg_advisory_xact_lock(" + std::to_string(kWriterLock) + ")");
    if (!locked.Ok()) {
        Rollback();
        return locked;
    }
    return {};
}

Result<void> PostgresDatabase::Commit() {
    // The flag stays set during COMMIT so that a lost connection is reported as a failure.
    // Repeated on a new session, COMMIT would succeed with a mere warning although the work was
    // gone.
    auto done = Simple("COMMIT");
    _inTransaction = false;
    if (!done.Ok()) return service::Fail(done.Error());
    // A transaction in which a statement failed ends in a rollback, which the server reports as
    // a successful COMMIT command; it did not commit.
    if (std::strcmp(PQcmdStatus(done.Value().get()), "COMMIT") != 0)
        return service::Fail("the transaction was rolled back after a failed statement");
    return {};
}

void PostgresDatabase::Rollback() {
    (void)Simple("ROLLBACK");
    // Cleared even if ROLLBACK failed, so that the next statement may reopen a lost connection.
    _inTransaction = false;
}

}  // namespace server
