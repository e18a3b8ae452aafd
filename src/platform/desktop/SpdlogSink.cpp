#include "platform/desktop/SpdlogSink.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The log tells which devices and addresses the app met; it is for its owner alone. A new file is
// made owner-only before spdlog opens it (so it is never readable by others, not even for a moment),
// one that was there already is made so once open, and the rotated ones keep the mode when renamed.
spdlog::file_event_handlers OwnerOnlyFiles() {
    spdlog::file_event_handlers handlers;
    handlers.before_open = [](const spdlog::filename_t& name) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    };
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        if (file) ::fchmod(::fileno(file), 0600);
    };
    return handlers;
}

// Files rotated by an earlier run may predate the owner-only rule.
void MakeRotatedFilesOwnerOnly(const std::string& logFilePath) {
    for (std::size_t i = 1; i <= KeptFiles; ++i) {
        const std::string name = spdlog::sinks::rotating_file_sink_mt::calc_filename(logFilePath, i);
        std::error_code ignored;
        if (std::filesystem::exists(name, ignored))
            std::filesystem::permissions(name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace, ignored);
    }
}

}  // namespace

bool SpdlogSink::Install(const std::string& logFilePath) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    std::string fileError;
    try {
        const auto folder = std::filesystem::path(logFilePath).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        MakeRotatedFilesOwnerOnly(logFilePath);
        sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logFilePath, MaxFileBytes, KeptFiles,
                                                                               false, OwnerOnlyFiles()));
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
