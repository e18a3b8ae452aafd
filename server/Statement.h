#pragma once
// One prepared SQLite statement with bound parameters. Values reach SQL only through Bind: no
// query text is ever built from outside input. Reset() makes it reusable; the Database keeps
// prepared statements cached by their text, so handlers pay for preparing each query once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace server {

class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement) : _db(db), _statement(statement) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    // Parameters are numbered from 1, as in SQL's "?1". Texts are copied by SQLite.
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const std::optional<std::string>& text);
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Statement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    Statement& BindNull(int index);

    // Steps once: true while a row is available, false when done. A failure (constraint, busy past
    // the timeout, I/O) is remembered in Failed()/Error() and also ends the stepping.
    bool Step();
    // Steps until done; returns false when a step failed.
    bool Run();

    std::string_view ColumnText(int column) const;
    std::optional<std::string> ColumnOptionalText(int column) const;
    int64_t ColumnInt(int column) const;
    bool ColumnIsNull(int column) const;

    // Clears the bindings and makes the statement ready to run again.
    void Reset();

    bool Failed() const { return _failed; }
    const std::string& Error() const { return _error; }
    // SQLite's primary result code of the failed step (SQLITE_CONSTRAINT, ...), 0 when none.
    int ErrorCode() const { return _errorCode; }

private:
    sqlite3* _db;
    sqlite3_stmt* _statement;
    bool _failed = false;
    int _errorCode = 0;
    std::string _error;
};

}  // namespace server
