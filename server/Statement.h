#pragma once
// One prepared statement with bound parameters, whichever database runs it. Values reach SQL only
// through Bind: no query text is ever built from outside input. Reset() makes it reusable; the
// Database keeps prepared statements cached by their text, so handlers pay for preparing each
// query once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    virtual ~Statement() = default;

    // Parameters are numbered from 1, as in SQL's "?1". Texts are copied.
    Statement& Bind(int index, std::string_view text) { return BindText(index, text); }
    Statement& Bind(int index, const std::optional<std::string>& text) {
        return text ? BindText(index, *text) : BindNull(index);
    }
    Statement& Bind(int index, const char* text) { return BindText(index, std::string_view(text)); }
    Statement& Bind(int index, const std::string& text) { return BindText(index, std::string_view(text)); }
    Statement& Bind(int index, int64_t value) { return BindInt(index, value); }
    Statement& Bind(int index, int value) { return BindInt(index, static_cast<int64_t>(value)); }
    virtual Statement& BindText(int index, std::string_view text) = 0;
    virtual Statement& BindInt(int index, int64_t value) = 0;
    virtual Statement& BindNull(int index) = 0;

    // Steps once: true while a row is available, false when done. A failure (constraint, busy past
    // the timeout, I/O, a lost connection) is remembered in Failed()/Error() and also ends the
    // stepping.
    virtual bool Step() = 0;
    // Steps until done; returns false when a step failed.
    bool Run() {
        while (Step()) {
        }
        return !Failed();
    }

    virtual std::string_view ColumnText(int column) const = 0;
    std::optional<std::string> ColumnOptionalText(int column) const {
        if (ColumnIsNull(column)) return std::nullopt;
        return std::string(ColumnText(column));
    }
    virtual int64_t ColumnInt(int column) const = 0;
    virtual bool ColumnIsNull(int column) const = 0;

    // Clears the bindings and makes the statement ready to run again.
    virtual void Reset() = 0;

    virtual bool Failed() const = 0;
    virtual const std::string& Error() const = 0;
};

}  // namespace server
