#include "server/SqliteDatabase.h"

#include <sqlite3.h>

#include "engine/Assert.h"
#include "server/SqliteStatement.h"

#include <atomic>
#include <string>
#include <utility>

namespace server {
namespace {

// Commits of every connection of this process; see ChangeStamp.
std::atomic<uint64_t> g_commits{0};
// How many times the checkpoint interval may pile up in the log (readers holding old pages keep
// a passive checkpoint from finishing) before a restarting checkpoint waits for them.
constexpr int kRestartAfterIntervals = 4;

}  // namespace

// Called by SQLite on the committing thread right after a transaction reached the log. Setting
// this hook replaces SQLite's automatic checkpoint. A passive checkpoint never waits; when the
// log still grew to several intervals, a restarting one waits (within the busy timeout) for the
// readers, so that the next writer starts the log over and journal_size_limit cuts the file back.
int SqliteDatabase::OnCommitted(void* self, sqlite3* db, const char* name, int pages) {
    g_commits.fetch_add(1, std::memory_order_release);
    const int interval = static_cast<SqliteDatabase*>(self)->_checkpointPages;
    if (pages >= interval * kRestartAfterIntervals)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    else if (pages >= interval)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

Result<std::unique_ptr<Database>> SqliteDatabase::Open(const std::string& path, int busyTimeoutMs, DatabaseLimits limits) {
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
        std::string message = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        return service::Fail("cannot open database " + path + ": " + message);
    }
    std::unique_ptr<SqliteDatabase> db(new SqliteDatabase(handle));
    sqlite3_busy_timeout(handle, busyTimeoutMs);
    // WAL keeps readers and the writer out of each other's way; NORMAL synchronisation is still
    // safe against a killed process (only a power cut can lose the last commits, never corrupt).
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                               "PRAGMA foreign_keys=ON", "PRAGMA temp_store=MEMORY"}) {
        if (auto done = db->Execute(pragma); !done.Ok())
            return service::Fail("cannot set up database " + path + ": " + done.Error());
    }
    // Without a limit the log file keeps the size of its largest burst for good.
    const std::string sizeLimit = "PRAGMA journal_size_limit=" + std::to_string(limits.JournalSizeLimitBytes);
    if (auto done = db->Execute(sizeLimit); !done.Ok())
        return service::Fail("cannot set up database " + path + ": " + done.Error());
    db->_checkpointPages = limits.CheckpointPages < 1 ? 1 : limits.CheckpointPages;
    sqlite3_wal_hook(handle, OnCommitted, db.get());
    return std::unique_ptr<Database>(std::move(db));
}

SqliteDatabase::~SqliteDatabase() {
    _cache.clear();
    sqlite3_close(_db);
}

Result<void> SqliteDatabase::Execute(std::string_view sql) {
    char* error = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(_db);
        sqlite3_free(error);
        return service::Fail(message);
    }
    return {};
}

StatementLease SqliteDatabase::Query(std::string_view sql) {
    auto prepare = [&]() {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(_db, sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        ENGINE_ASSERT(rc == SQLITE_OK, "Database::Query: the SQL text does not prepare; fix the query");
        return std::unique_ptr<Statement>(std::make_unique<SqliteStatement>(_db, statement));
    };
    auto [it, inserted] = _cache.try_emplace(std::string(sql));
    CachedStatement& cached = it->second;
    if (inserted) cached.Owned = prepare();
    if (cached.InUse) {
        // The same query is already on loan further up the stack: use a private copy.
        auto owned = prepare();
        Statement* raw = owned.get();
        return StatementLease(raw, nullptr, std::move(owned));
    }
    cached.InUse = true;
    return StatementLease(cached.Owned.get(), &cached.InUse, nullptr);
}

int SqliteDatabase::Changes() const { return sqlite3_changes(_db); }

std::string SqliteDatabase::IntegrityCheck() {
    auto query = Query("PRAGMA integrity_check");
    std::string result;
    while (query->Step()) {
        if (!result.empty()) result += "\n";
        result += query->ColumnText(0);
    }
    if (query->Failed()) return query->Error();
    return result;
}

std::pair<uint64_t, uint64_t> SqliteDatabase::ChangeStamp() {
    // Read this process's count first: a commit racing with the read shows in one or the other.
    const uint64_t commits = g_commits.load(std::memory_order_acquire);
    auto query = Query("PRAGMA data_version");
    const uint64_t version = query->Step() ? static_cast<uint64_t>(query->ColumnInt(0)) : 0;
    return {commits, version};
}

Result<int> SqliteDatabase::ReadSchemaVersion() {
    auto query = Query("PRAGMA user_version");
    if (!query->Step()) return service::Fail(query->Failed() ? query->Error() : "no schema version");
    return static_cast<int>(query->ColumnInt(0));
}

Result<void> SqliteDatabase::WriteSchemaVersion(int version) {
    return Execute("PRAGMA user_version = " + std::to_string(version));
}

Result<void> SqliteDatabase::Begin() { return Execute("BEGIN IMMEDIATE"); }

Result<void> SqliteDatabase::Commit() { return Execute("COMMIT"); }

void SqliteDatabase::Rollback() { (void)Execute("ROLLBACK"); }

}  // namespace server
