/*
 * Owns the statement handle but only borrows the connection, so it must be destroyed before that
 * connection closes, as SqliteDatabase does by clearing its cache first.
 */
#pragma once
// A prepared SQLite statement: the Statement interface over sqlite3_stmt, finalised with the
// object.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/Statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server {

class SqliteStatement final : public Statement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : _db(db), _statement(statement) {}
    ~SqliteStatement() override;

    Statement& BindText(int index, std::string_view text) override;
    Statement& BindInt(int index, int64_t value) override;
    Statement& BindNull(int index) override;
    bool Step() override;
    std::string_view ColumnText(int column) const override;
    int64_t ColumnInt(int column) const override;
    bool ColumnIsNull(int column) const override;
    void Reset() override;
    bool Failed() const override { return _failed; }
    const std::string& Error() const override { return _error; }

private:
    // Borrowed; asked only for the message of a failed step.
    sqlite3* _db;
    sqlite3_stmt* _statement;
    // Set by a failing Step, cleared by Reset, together with the message in _error.
    bool _failed = false;
    std::string _error;
};

}  // namespace server
