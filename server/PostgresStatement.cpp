/*
 * Keeps bound values as text with their type numbers until the first Step hands them to
 * PostgresDatabase::Run, then serves columns from the result held in memory. Callers bind, Step
 * until it returns false, and Reset before running again; values bound after the first Step are
 * not sent, and Reset drops them.
 */
#include "server/PostgresStatement.h"

#include <charconv>

#include "engine/Assert.h"
#include "server/PostgresDatabase.h"

namespace server {
namespace {

// The type numbers of PostgreSQL's catalogue (pg_type.h), stable across versions.
constexpr Oid kInt8 = 20;
constexpr Oid kText = 25;

}  // namespace

PostgresStatement::PostgresStatement(PostgresDatabase& db, std::string sql) : _db(db), _sql(std::move(sql)) {}

// Binding parameter 3 first creates three slots; those never bound keep type 0 and no text, and
// are sent as NULL.
PostgresStatement::Value& PostgresStatement::Slot(int index) {
    ENGINE_ASSERT(index >= 1 && index <= 100, "PostgresStatement::Bind: parameters are numbered from 1");
    if (_values.size() < static_cast<size_t>(index)) _values.resize(static_cast<size_t>(index));
    return _values[static_cast<size_t>(index - 1)];
}

Statement& PostgresStatement::BindText(int index, std::string_view text) {
    Slot(index) = Value{std::string(text), kText};
    return *this;
}

Statement& PostgresStatement::BindInt(int index, int64_t value) {
    Slot(index) = Value{std::to_string(value), kInt8};
    return *this;
}

Statement& PostgresStatement::BindNull(int index) {
    Slot(index) = Value{std::nullopt, 0};
    return *this;
}

bool PostgresStatement::Step() {
    if (_failed) return false;
    if (!_ran) {
        _ran = true;
        std::vector<Oid> types;
        std::vector<const char*> texts;
        for (const auto& value : _values) {
            types.push_back(value.Type);
            texts.push_back(value.Text ? value.Text->c_str() : nullptr);
        }
        auto ran = _db.Run(_sql, types, texts);
        if (!ran.Ok()) {
            // A failure lasts until Reset: later Steps return false without sending the statement
            // again.
            _failed = true;
            _error = ran.Error();
            return false;
        }
        _result = std::move(ran).Value();
        _row = -1;
    }
    if (!_result) return false;
    // From -1 the first Step lands on row 0; with two rows the third Step reaches 2 and returns
    // false.
    ++_row;
    return _row < PQntuples(_result.get());
}

std::string_view PostgresStatement::ColumnText(int column) const {
    // The view returned below points into _result, so it is valid only until Reset or destruction.
    if (ColumnIsNull(column)) return {};
    return std::string_view(PQgetvalue(_result.get(), _row, column),
                            static_cast<size_t>(PQgetlength(_result.get(), _row, column)));
}

int64_t PostgresStatement::ColumnInt(int column) const {
    const std::string_view text = ColumnText(column);
    int64_t value = 0;
    if (text == "t") return 1;  // a boolean column
    // Text that doesn't start with a number, such as "f" or the empty text of a NULL, leaves value
    // at 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool PostgresStatement::ColumnIsNull(int column) const {
    if (!_result || _row < 0 || _row >= PQntuples(_result.get()) || column >= PQnfields(_result.get())) return true;
    return PQgetisnull(_result.get(), _row, column) != 0;
}

void PostgresStatement::Reset() {
    _values.clear();
    _result.reset();
    _row = -1;
    _ran = false;
    _failed = false;
    _error.clear();
}

}  // namespace server
