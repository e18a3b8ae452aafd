#pragma once
// A value or the HTTP failure that explains its absence (status and message), so that the data
// layer can say "unknown video" (404) or "bad value" (400) without knowing about HTTP answers.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

#include "server/ApiResponse.h"

namespace server {

struct Refusal {
    int Status = 400;
    std::string Message;

    ApiResponse ToResponse() const { return ApiResponse::Error(Status, Message); }
};

inline Refusal NotFound(std::string message) { return {404, std::move(message)}; }
inline Refusal Invalid(std::string message) { return {400, std::move(message)}; }
inline Refusal Unavailable(std::string message) { return {503, std::move(message)}; }

template <class T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : _state(std::in_place_index<0>, std::move(value)) {}
    Outcome(Refusal refusal) : _state(std::in_place_index<1>, std::move(refusal)) {}

    bool Ok() const { return _state.index() == 0; }
    T& Value() {
        assert(Ok() && "Outcome::Value() on a refusal: check Ok() first");
        return std::get<0>(_state);
    }
    const Refusal& Failure() const {
        assert(!Ok() && "Outcome::Failure() on a value: check Ok() first");
        return std::get<1>(_state);
    }

private:
    std::variant<T, Refusal> _state;
};

// The value-less form: success or a refusal.
struct Done {};

}  // namespace server
