#pragma once
// A statement on a PostgreSQL connection: the Statement interface over libpq's prepared
// statements. The first Step sends the bound values (as text, each with its type: int8, text, or
// left to the server for NULL) and takes the whole result; later Steps walk its rows. Statements
// are prepared on the server the first time they run with a given set of parameter types.

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Statement.h"

namespace server {

class PostgresDatabase;

struct PgResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

class PostgresStatement final : public Statement {
public:
    // `sql` is already in PostgreSQL's form.
    PostgresStatement(PostgresDatabase& db, std::string sql);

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
    struct Value {
        std::optional<std::string> Text;
        Oid Type = 0;
    };
    Value& Slot(int index);

    PostgresDatabase& _db;
    std::string _sql;
    std::vector<Value> _values;
    PgResult _result;
    int _row = -1;
    bool _ran = false;
    bool _failed = false;
    std::string _error;
};

}  // namespace server
