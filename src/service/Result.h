#pragma once
// How the service code (and the companion service, which shares it) reports failures that callers
// are expected to handle (a file that does not parse, a member of the wrong type, a bad setting):
// the engine's Result, so a value or an error text reads the same everywhere. `service::Fail(text)`
// makes the failure half.

#include <string>
#include <utility>

#include "engine/Result.h"

namespace service {

template <class T>
using Result = engine::Result<T>;
using engine::Failure;

inline Failure Fail(std::string message) { return Failure(std::move(message)); }

}  // namespace service
