/*
 * Runs one prepared SQLite statement: bind, step, read columns, reset. A failed step is latched
 * until Reset, so a loop over rows has to ask Failed() to tell an error from the end.
 */
#include "server/SqliteStatement.h"

#include <sqlite3.h>

namespace server {

SqliteStatement::~SqliteStatement() {
    if (_statement) sqlite3_finalize(_statement);
}

Statement& SqliteStatement::BindText(int index, std::string_view text) {
    sqlite3_bind_text(_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& SqliteStatement::BindInt(int index, int64_t value) {
    sqlite3_bind_int64(_statement, index, value);
    return *this;
}

Statement& SqliteStatement::BindNull(int index) {
    sqlite3_bind_null(_statement, index);
    return *this;
}

bool SqliteStatement::Step() {
    // SQLite would restart the statement if it were stepped again after an error, so the latch
    // stops that.
    if (_failed) return false;
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    _failed = true;
    _error = sqlite3_errmsg(_db);
    return false;
}

// The view points into SQLite's own memory and ends with the next Step or Reset; copy it to keep
// it.
std::string_view SqliteStatement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    if (!text) return {};
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(_statement, column)));
}

int64_t SqliteStatement::ColumnInt(int column) const { return sqlite3_column_int64(_statement, column); }

bool SqliteStatement::ColumnIsNull(int column) const {
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

void SqliteStatement::Reset() {
    sqlite3_reset(_statement);
    // sqlite3_reset keeps the bound values; once cleared, a parameter not bound again reads as
    // NULL.
    sqlite3_clear_bindings(_statement);
    _failed = false;
    _error.clear();
}

}  // namespace server
