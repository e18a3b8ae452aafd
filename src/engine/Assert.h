#pragma once
// Checks for programming errors that hold in every build type: a failed check logs what went
// wrong and how to fix the call, then stops the program. Expected failures are Result values.
//
//   ENGINE_ASSERT(node, "Find(\"Panel\") found nothing: the scene builder must create Panel");

#include <string_view>

namespace engine {

[[noreturn]] void AssertFailed(std::string_view condition, std::string_view message, std::string_view file, int line);

}  // namespace engine

#define ENGINE_ASSERT(condition, message) \
    ((condition) ? static_cast<void>(0) : ::engine::AssertFailed(#condition, (message), __FILE__, __LINE__))
