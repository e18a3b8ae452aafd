#include "server/Statement.h"

#include <sqlite3.h>

#include <utility>

namespace server {

Statement::Statement(Statement&& other) noexcept
    : _db(other._db),
      _statement(std::exchange(other._statement, nullptr)),
      _failed(other._failed),
      _errorCode(other._errorCode),
      _error(std::move(other._error)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (_statement) sqlite3_finalize(_statement);
        _db = other._db;
        _statement = std::exchange(other._statement, nullptr);
        _failed = other._failed;
        _errorCode = other._errorCode;
        _error = std::move(other._error);
    }
    return *this;
}

Statement::~Statement() {
    if (_statement) sqlite3_finalize(_statement);
}

Statement& Statement::Bind(int index, std::string_view text) {
    sqlite3_bind_text(_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int index, const std::optional<std::string>& text) {
    return text ? Bind(index, std::string_view(*text)) : BindNull(index);
}

Statement& Statement::Bind(int index, int64_t value) {
    sqlite3_bind_int64(_statement, index, value);
    return *this;
}

Statement& Statement::BindNull(int index) {
    sqlite3_bind_null(_statement, index);
    return *this;
}

bool Statement::Step() {
    if (_failed) return false;
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    _failed = true;
    _errorCode = rc & 0xFF;
    _error = sqlite3_errmsg(_db);
    return false;
}

bool Statement::Run() {
    while (Step()) {
    }
    return !_failed;
}

std::string_view Statement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    if (!text) return {};
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(_statement, column)));
}

std::optional<std::string> Statement::ColumnOptionalText(int column) const {
    if (ColumnIsNull(column)) return std::nullopt;
    return std::string(ColumnText(column));
}

int64_t Statement::ColumnInt(int column) const { return sqlite3_column_int64(_statement, column); }

bool Statement::ColumnIsNull(int column) const {
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

void Statement::Reset() {
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
    _failed = false;
    _errorCode = 0;
    _error.clear();
}

}  // namespace server
