#pragma once
// A value or an error text: how the service code (and the companion service, which shares it)
// reports failures that callers are expected to handle (a file that does not parse, a member of the
// wrong type, a bad setting). Programming errors are asserts, not results. It reads like
// engine::Result: `if (result)`, `*result` or Value(), Error(); Ok() is HasValue().

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace service {

// The failure half of a Result: a message meant for the log or for a start-up error line.
struct Failure {
    std::string Message;
};

inline Failure Fail(std::string message) { return Failure{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : _state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : _state(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return _state.index() == 0; }
    bool HasValue() const { return Ok(); }
    explicit operator bool() const { return Ok(); }

    T& Value() & {
        assert(Ok() && "Result::Value() on a failure: check Ok() first");
        return std::get<0>(_state);
    }
    const T& Value() const& {
        assert(Ok() && "Result::Value() on a failure: check Ok() first");
        return std::get<0>(_state);
    }
    T&& Value() && {
        assert(Ok() && "Result::Value() on a failure: check Ok() first");
        return std::get<0>(std::move(_state));
    }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    const std::string& Error() const {
        assert(!Ok() && "Result::Error() on a success: check Ok() first");
        return std::get<1>(_state).Message;
    }

private:
    std::variant<T, Failure> _state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : _failed(true), _message(std::move(failure.Message)) {}

    bool Ok() const { return !_failed; }
    bool HasValue() const { return Ok(); }
    explicit operator bool() const { return Ok(); }
    const std::string& Error() const {
        assert(!Ok() && "Result::Error() on a success: check Ok() first");
        return _message;
    }

private:
    bool _failed = false;
    std::string _message;
};

}  // namespace service
