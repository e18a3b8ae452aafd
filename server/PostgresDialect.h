#pragma once
// Turns the service's SQL, written in the form SQLite takes, into PostgreSQL's: "?N" parameters
// become "$N", INSERT OR IGNORE becomes ON CONFLICT DO NOTHING, a two-argument MAX becomes
// GREATEST, and in schema steps INTEGER becomes BIGINT, WITHOUT ROWID goes and every other table
// gets the "rowid" column SQLite gives it implicitly (the queries order by it). Texts in quotes are
// left alone. It knows only the forms the service uses; anything else passes unchanged.

#include <string>
#include <string_view>

namespace server {

class PostgresDialect {
public:
    static std::string Query(std::string_view sql);
    static std::string Schema(std::string_view sql);
};

}  // namespace server
