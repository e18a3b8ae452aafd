#pragma once
// A value or an error, for operations whose failure is an expected outcome (a missing file, a
// scene name nobody registered, a malformed answer). Modelled on std::expected, which g++ 12's
// C++20 library lacks: test with `if (result)`, read with `*result` / `Value()`, the error text
// with `Error()` and what kind of failure it was with `Kind()`; make a failed one with
// `engine::Failure("text")` or `engine::Failure(engine::ErrorKind::NotFound, "text")`.

#include "engine/Assert.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace engine {

// What kind of expected failure a Result carries, for callers that answer kinds differently (a
// camera that is gone against one that is busy, a write that failed against a bad value). Kept
// small: a new kind is added when a caller needs to tell it apart, not for every cause.
enum class ErrorKind {
    // Any failure no caller tells apart; the kind of `engine::Failure("text")`.
    Failed,
    // What was asked for does not exist (a device, a file, a name nobody registered).
    NotFound,
    // The request itself is wrong (a size of zero, text that does not parse).
    Invalid,
    // What is needed is missing on this machine (a library, a plugin).
    Unavailable,
    // It exists but is in use or cannot be started now (a camera another program holds).
    Busy,
    // Reading or writing a file or folder failed.
    Io,
};

// The kind's name, for log lines and test messages ("NotFound").
constexpr std::string_view ErrorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Failed: return "Failed";
        case ErrorKind::NotFound: return "NotFound";
        case ErrorKind::Invalid: return "Invalid";
        case ErrorKind::Unavailable: return "Unavailable";
        case ErrorKind::Busy: return "Busy";
        case ErrorKind::Io: return "Io";
    }
    return "Failed";
}

// The error half of a Result; `return engine::Failure("no such scene");` converts to any Result<T>.
struct Failure {
    std::string Message;
    ErrorKind Kind = ErrorKind::Failed;
    explicit Failure(std::string message) : Message(std::move(message)) {}
    Failure(ErrorKind kind, std::string message) : Message(std::move(message)), Kind(kind) {}
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : _state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure error) : _state(std::in_place_index<1>, std::move(error)) {}

    bool HasValue() const { return _state.index() == 0; }
    bool Ok() const { return HasValue(); }
    explicit operator bool() const { return HasValue(); }

    T& Value() & {
        ENGINE_ASSERT(HasValue(), "Result::Value() on an error: check the result with `if (result)` first");
        return std::get<0>(_state);
    }
    const T& Value() const& {
        ENGINE_ASSERT(HasValue(), "Result::Value() on an error: check the result with `if (result)` first");
        return std::get<0>(_state);
    }
    T&& Value() && {
        ENGINE_ASSERT(HasValue(), "Result::Value() on an error: check the result with `if (result)` first");
        return std::get<0>(std::move(_state));
    }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    template <class U>
    T ValueOr(U&& fallback) const& {
        return HasValue() ? std::get<0>(_state) : static_cast<T>(std::forward<U>(fallback));
    }

    // The error text; empty when the result holds a value.
    const std::string& Error() const {
        static const std::string none;
        return HasValue() ? none : std::get<1>(_state).Message;
    }
    // The failure's kind; Failed when the result holds a value (ask `if (result)` first).
    ErrorKind Kind() const { return HasValue() ? ErrorKind::Failed : std::get<1>(_state).Kind; }
    // The failure as it came, to hand on to a caller's own Result unchanged.
    Failure Cause() const {
        ENGINE_ASSERT(!HasValue(), "Result::Cause() on a value: check the result with `if (!result)` first");
        return std::get<1>(_state);
    }

private:
    std::variant<T, Failure> _state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure error) : _error(std::move(error)) {}

    bool HasValue() const { return !_error.has_value(); }
    bool Ok() const { return HasValue(); }
    explicit operator bool() const { return HasValue(); }
    const std::string& Error() const {
        static const std::string none;
        return _error ? _error->Message : none;
    }
    ErrorKind Kind() const { return _error ? _error->Kind : ErrorKind::Failed; }
    Failure Cause() const {
        ENGINE_ASSERT(_error.has_value(), "Result::Cause() on a success: check the result with `if (!result)` first");
        return *_error;
    }

private:
    std::optional<Failure> _error;
};

}  // namespace engine
