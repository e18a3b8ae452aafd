/*
 * Rewrites SQL by scanning its characters, without parsing it. Query passes one statement through
 * Parameters, ScalarMax and OrIgnore, while Schema removes comments, splits the script at
 * semicolons and edits each statement by itself. WordsAt, Parameters and WithoutComments skip
 * quoted text the same way: a variable remembers the opening mark until that mark comes again, so
 * a doubled '' closes the text and at once reopens it.
 */
#include "server/PostgresDialect.h"

#include <cctype>
#include <vector>

namespace server {
namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The positions of `word` in `sql` outside quoted texts, as a whole word, case-insensitive.
std::vector<size_t> WordsAt(std::string_view sql, std::string_view word) {
    std::vector<size_t> found;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (i + word.size() > sql.size()) break;
        if (i > 0 && IsWordChar(sql[i - 1])) continue;
        bool same = true;
        for (size_t k = 0; k < word.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(sql[i + k])) == std::toupper(static_cast<unsigned char>(word[k]));
        if (!same) continue;
        // The end of the word is tested only if the word itself ends in a word character: INTEGER
        // is not found in INTEGERS, but "MAX(" is found in "MAX(a".
        if (i + word.size() < sql.size() && IsWordChar(sql[i + word.size()]) && IsWordChar(word.back())) continue;
        found.push_back(i);
    }
    return found;
}

// Replaces "?N" by "$N" outside quoted texts.
std::string Parameters(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            // Only the question mark is replaced; the digits are copied by the next rounds, so ?12
            // becomes $12.
            out += '$';
            continue;
        }
        out += c;
    }
    return out;
}

// MAX(a, b) with a comma at its own level is SQLite's scalar maximum, GREATEST in PostgreSQL; the
// one-argument MAX is the aggregate both have.
std::string ScalarMax(std::string sql) {
    // GREATEST is five characters longer than MAX, so positions found earlier are stale after a
    // replacement and the search starts again. MAX(a, MAX(b, c)) takes two replacing rounds.
    for (;;) {
        bool changed = false;
        for (size_t at : WordsAt(sql, "MAX(")) {
            int depth = 0;
            bool comma = false;
            // Starts at the opening parenthesis, so the call's own arguments are at depth 1. In
            // MAX(COALESCE(a, 0)) the comma is at depth 2 and the aggregate stays.
            for (size_t i = at + 3; i < sql.size(); ++i) {
                if (sql[i] == '(') ++depth;
                else if (sql[i] == ')' && --depth == 0) break;
                else if (sql[i] == ',' && depth == 1) comma = true;
            }
            if (comma) {
                sql.replace(at, 3, "GREATEST");
                changed = true;
                break;
            }
        }
        if (!changed) return sql;
    }
}

std::string OrIgnore(std::string sql) {
    const auto at = WordsAt(sql, "INSERT OR IGNORE INTO");
    if (at.empty()) return sql;
    // 21 is the length of the phrase searched for. The trailing semicolon has to go because the
    // conflict clause belongs inside the statement.
    sql.replace(at.front(), 21, "INSERT INTO");
    while (!sql.empty() && (sql.back() == ' ' || sql.back() == ';' || sql.back() == '\n')) sql.pop_back();
    return sql + " ON CONFLICT DO NOTHING";
}

// Line comments go first: they may hold the semicolons the statements are split at.
std::string WithoutComments(std::string_view sql) {
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
            // Stands in for the comment and its line end, so the words on either side stay apart.
            out += '\n';
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

std::string PostgresDialect::Schema(std::string_view text) {
    const std::string sql = WithoutComments(text);
    // Statement by statement: a table declared WITHOUT ROWID has no implicit rowid to add.
    std::string out;
    size_t start = 0;
    while (start < sql.size()) {
        size_t end = sql.find(';', start);
        if (end == std::string_view::npos) end = sql.size();
        std::string statement(sql.substr(start, end - start));
        start = end + 1;
        if (statement.find_first_not_of(" \n\t") == std::string::npos) continue;
        // The space after BIGINT keeps the replacement at seven characters, so the remaining
        // positions from WordsAt stay valid.
        for (size_t at : WordsAt(statement, "INTEGER")) statement.replace(at, 7, "BIGINT ");
        const auto withoutRowId = WordsAt(statement, "WITHOUT ROWID");
        if (!withoutRowId.empty()) {
            statement.erase(withoutRowId.front(), 13);
        } else if (auto create = WordsAt(statement, "CREATE TABLE"); !create.empty()) {
            const size_t open = statement.find('(', create.front());
            // Placed first, the column needs only a comma after it, whatever follows: "t (a"
            // becomes "t (", the rowid line, then "a".
            if (open != std::string::npos) statement.insert(open + 1, "\n  rowid BIGSERIAL NOT NULL,");
        }
        out += statement;
        out += ";";
    }
    return out;
}

std::string PostgresDialect::Query(std::string_view sql) { return OrIgnore(ScalarMax(Parameters(sql))); }

}  // namespace server
