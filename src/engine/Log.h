#pragma once
// The one logging path of the app and the service: information, warning and error lines handed to
// a replaceable sink. The default sink writes timestamped lines to stderr; the app installs one
// that also writes the log file. Safe to call from any thread.

#include <functional>
#include <string_view>

namespace engine {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Write(LogLevel level, std::string_view message);

    // Replaces the sink; an empty function restores the default stderr sink.
    static void SetSink(Sink sink);
    // Lines below this level are dropped before they reach the sink.
    static void SetLevel(LogLevel minimum);
    static LogLevel Level();

    static std::string_view LevelName(LogLevel level);
};

}  // namespace engine
