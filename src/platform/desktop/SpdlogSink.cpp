#include "platform/desktop/SpdlogSink.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace platform {
namespace {

constexpr std::size_t MaxFileBytes = 5 * 1024 * 1024;
constexpr std::size_t KeptFiles = 3;
constexpr const char* Pattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] %v";

std::mutex& LoggerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<spdlog::logger>& CurrentLogger() {
    static std::shared_ptr<spdlog::logger> logger;
    return logger;
}

spdlog::level::level_enum ToSpdlog(engine::LogLevel level) {
    switch (level) {
        case engine::LogLevel::Info: return spdlog::level::info;
        case engine::LogLevel::Warning: return spdlog::level::warn;
        case engine::LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

}  // namespace

bool SpdlogSink::Install(const std::string& logFilePath) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    std::string fileError;
    try {
        const auto folder = std::filesystem::path(logFilePath).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logFilePath, MaxFileBytes, KeptFiles));
    } catch (const std::exception& e) {
        fileError = e.what();
    }
    auto logger = std::make_shared<spdlog::logger>("stepback", sinks.begin(), sinks.end());
    logger->set_pattern(Pattern);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::warn);
    {
        std::lock_guard lock(LoggerMutex());
        CurrentLogger() = logger;
    }
    // The engine calls the sink under its own lock, one line at a time, from any thread; spdlog's _mt
    // sinks are thread-safe as well.
    engine::Log::SetSink([logger](engine::LogLevel level, std::string_view message) {
        logger->log(ToSpdlog(level), "{}", message);
    });
    if (!fileError.empty()) logger->error("cannot open the log file {}: {}", logFilePath, fileError);
    return fileError.empty();
}

void SpdlogSink::Uninstall() {
    engine::Log::SetSink({});
    std::lock_guard lock(LoggerMutex());
    if (CurrentLogger()) CurrentLogger()->flush();
    CurrentLogger().reset();
}

void SpdlogSink::Flush() {
    std::lock_guard lock(LoggerMutex());
    if (CurrentLogger()) CurrentLogger()->flush();
}

}  // namespace platform
