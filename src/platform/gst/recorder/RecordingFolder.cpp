#include "platform/gst/recorder/RecordingFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

std::string Lookup(const RecordingFolder::Environment& env, std::string_view name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
}

// The value of XDG_VIDEOS_DIR in a user-dirs.dirs file: a shell assignment whose value is in double
// quotes and starts with "$HOME/" or "/". Empty when the file or the line is missing or malformed.
std::string ReadUserDirsFile(const std::string& path, const std::string& home) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_VIDEOS_DIR=";
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() < 2 || value.front() != '"') return {};
        const std::size_t close = value.find('"', 1);
        if (close == std::string::npos) return {};
        value = value.substr(1, close - 1);
        if (value.rfind("$HOME", 0) == 0) return home + value.substr(5);
        if (!value.empty() && value.front() == '/') return value;
        return {};
    }
    return {};
}

}  // namespace

RecordingFolder::Environment RecordingFolder::ProcessEnvironment() {
    Environment env;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_VIDEOS_DIR"}) {
        if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
}

std::string RecordingFolder::VideosDirectory(const Environment& env) {
    const std::string home = Lookup(env, "HOME");
    std::string dir = Lookup(env, "XDG_VIDEOS_DIR");
    if (!dir.empty()) return dir;
    std::string config = Lookup(env, "XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (!config.empty()) dir = ReadUserDirsFile(config + "/user-dirs.dirs", home);
    // "$HOME/" alone means the user switched the folder off; recordings then go to ~/Videos anyway,
    // so they never land loose in the home folder.
    if (!dir.empty() && std::filesystem::path(dir).lexically_normal() != std::filesystem::path(home + "/").lexically_normal())
        return dir;
    return (home.empty() ? std::string(".") : home) + "/Videos";
}

std::string RecordingFolder::Resolve(const std::string& configured, const Environment& env) {
    return configured.empty() ? VideosDirectory(env) + "/Stepback" : configured;
}

engine::Result<std::string> RecordingFolder::ReserveFile(const std::string& folder, std::time_t start) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return engine::Failure("The recording folder " + folder + " cannot be made: " + error.message() + ".");
    std::tm local{};
    localtime_r(&start, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    const std::string base = std::filesystem::absolute(folder, error).lexically_normal().string();
    for (int n = 1; n < 1000; ++n) {
        const std::string path = base + "/Stepback_" + stamp + (n == 1 ? "" : "_" + std::to_string(n)) + ".mp4";
        // O_EXCL takes the name atomically: a file that exists already (another recording of this
        // second) makes us try the next number.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            return engine::Failure("The recording folder " + folder + " cannot be written: " + std::strerror(errno) + ".");
    }
    return engine::Failure("The recording folder " + folder + " has too many recordings of the same second.");
}

}  // namespace platform
