/*
 * Logs the message, condition and source position as one error, then aborts without unwinding, so
 * no destructors run.
 */
#include "engine/Assert.h"

#include <cstdlib>
#include <string>

#include "engine/Log.h"

namespace engine {

void AssertFailed(std::string_view condition, std::string_view message, std::string_view file, int line) {
    Log::Error(std::string(message) + " (" + std::string(condition) + " failed at " + std::string(file) + ":" +
               std::to_string(line) + ")");
    std::abort();
}

}  // namespace engine
