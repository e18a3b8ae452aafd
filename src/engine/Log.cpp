/*
 * Filters log lines by level and passes them to the installed sink, or to stderr when none is set.
 * The level is an atomic checked before the lock, so dropped lines cost no locking; one mutex
 * guards both the sink and its calls.
 */
#include "engine/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace engine {
namespace {

// Built on first use, like the sink and level below, so logging already works during static
// initialisation.
std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}

std::atomic<int>& MinimumLevel() {
    static std::atomic<int> level{static_cast<int>(LogLevel::Info)};
    return level;
}

void WriteToStderr(LogLevel level, std::string_view message) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const std::string levelName(Log::LevelName(level));
    // The precision limits the output to the view's length, since a string_view need not end in a
    // null.
    std::fprintf(stderr, "[%s.%03d] [%s] %.*s\n", stamp, static_cast<int>(millis), levelName.c_str(),
                 static_cast<int>(message.size()), message.data());
}

}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
    if (static_cast<int>(level) < MinimumLevel().load()) return;
    // Held while the sink runs, which keeps lines whole and in order. A sink must therefore not
    // log or replace the sink itself, as the mutex is not recursive.
    std::lock_guard lock(SinkMutex());
    if (CurrentSink()) {
        CurrentSink()(level, message);
    } else {
        WriteToStderr(level, message);
    }
}

void Log::SetSink(Sink sink) {
    std::lock_guard lock(SinkMutex());
    CurrentSink() = std::move(sink);
}

void Log::SetLevel(LogLevel minimum) { MinimumLevel() = static_cast<int>(minimum); }

LogLevel Log::Level() { return static_cast<LogLevel>(MinimumLevel().load()); }

std::string_view Log::LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

}  // namespace engine
