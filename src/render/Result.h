#pragma once
// A value or an error text, for the drawing code's expected failures (a font that is missing, a PNG
// that cannot be written). Programming errors are asserts, not results.

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace render {

struct Error {
    std::string Message;
};

template <typename T>
class Result {
public:
    Result(T value) : _value(std::move(value)) {}
    Result(Error error) : _error(std::move(error.Message)) {}

    bool Ok() const { return _value.has_value(); }
    explicit operator bool() const { return Ok(); }
    const T& Value() const {
        assert(Ok() && "Result::Value() on an error: check Ok() first");
        return *_value;
    }
    T& Value() {
        assert(Ok() && "Result::Value() on an error: check Ok() first");
        return *_value;
    }
    const std::string& ErrorText() const { return _error; }

private:
    std::optional<T> _value;
    std::string _error;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : _failed(true), _error(std::move(error.Message)) {}

    bool Ok() const { return !_failed; }
    explicit operator bool() const { return Ok(); }
    const std::string& ErrorText() const { return _error; }

private:
    bool _failed = false;
    std::string _error;
};

}  // namespace render
