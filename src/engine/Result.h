#pragma once
// A value or an error text, for operations whose failure is an expected outcome (a missing file, a
// scene name nobody registered, a malformed answer). Modelled on std::expected, which g++ 12's
// C++20 library lacks: test with `if (result)`, read with `*result` / `Value()`, the error text
// with `Error()`; make a failed one with `engine::Failure("text")`.

#include "engine/Assert.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace engine {

// The error half of a Result; `return engine::Failure("no such scene");` converts to any Result<T>.
struct Failure {
    std::string Message;
    explicit Failure(std::string message) : Message(std::move(message)) {}
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : _state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure error) : _state(std::in_place_index<1>, std::move(error.Message)) {}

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
        return HasValue() ? none : std::get<1>(_state);
    }

private:
    std::variant<T, std::string> _state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure error) : _error(std::move(error.Message)) {}

    bool HasValue() const { return !_error.has_value(); }
    bool Ok() const { return HasValue(); }
    explicit operator bool() const { return HasValue(); }
    const std::string& Error() const {
        static const std::string none;
        return _error ? *_error : none;
    }

private:
    std::optional<std::string> _error;
};

}  // namespace engine
