#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/Log.h"
#include "platform/desktop/SpdlogSink.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SpdlogSink, WritesTimestampedLevelLinesToTheLogFile) {
    const auto folder = std::filesystem::temp_directory_path() / "stepback-log-test" / "nested";
    std::filesystem::remove_all(folder.parent_path());
    const auto file = folder / "stepback.log";
    ASSERT_TRUE(platform::SpdlogSink::Install(file.string()));
    engine::Log::Info("Connection open!");
    engine::Log::Warning("Orientation: portrait");
    engine::Log::Error("Download error: 404");
    platform::SpdlogSink::Uninstall();

    const std::string text = ReadAll(file);
    const std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[(info|warning|error)\] (.*))");
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        found.emplace_back(m[1], m[2]);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"info", "Connection open!"}, {"warning", "Orientation: portrait"}, {"error", "Download error: 404"}};
    EXPECT_EQ(found, expected);
    std::filesystem::remove_all(folder.parent_path());
}

std::filesystem::perms ModeOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// Whatever the log files were before, and whatever the process's umask lets through, the current
// file and the rotated ones are the owner's alone once the sink is installed, and after a rotation.
TEST(SpdlogSink, LogFilesAreOwnerOnly) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("stepback-log-mode-" + std::to_string(::getpid()));
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    struct Case {
        const char* Name;
        // Files made with mode 0644 before the sink opens, by name under the folder.
        std::vector<std::string> Before;
    };
    const std::vector<Case> cases{{"a new file", {}},
                                  {"a file of an earlier run", {"stepback.log"}},
                                  {"rotated files of an earlier run", {"stepback.log", "stepback.1.log", "stepback.2.log"}}};
    // A umask that would leave new files readable by everyone.
    const mode_t oldMask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& name : c.Before) {
            std::ofstream(folder / name) << "an earlier line\n";
            fs::permissions(folder / name, fs::perms(0644), fs::perm_options::replace);
        }
        const fs::path file = folder / "stepback.log";
        ASSERT_TRUE(platform::SpdlogSink::Install(file.string()));
        engine::Log::Info("the ICE password stays ours");
        platform::SpdlogSink::Flush();
        EXPECT_EQ(ModeOf(file), ownerOnly);
        for (const std::string& name : c.Before) EXPECT_EQ(ModeOf(folder / name), ownerOnly) << name;
        platform::SpdlogSink::Uninstall();
    }
    // Past the rotation size the file is renamed and a new one made: both owner-only.
    fs::remove_all(folder);
    const fs::path file = folder / "stepback.log";
    ASSERT_TRUE(platform::SpdlogSink::Install(file.string()));
    const std::string line(1024, 'x');
    // The same lines go to stderr too; they would only swamp the test's output.
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    ::dup2(nowhere, 2);
    for (int i = 0; i < 6 * 1024; ++i) engine::Log::Info(line);
    platform::SpdlogSink::Uninstall();
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(nowhere);
    ASSERT_TRUE(fs::exists(folder / "stepback.1.log"));
    EXPECT_EQ(ModeOf(folder / "stepback.1.log"), ownerOnly);
    EXPECT_EQ(ModeOf(file), ownerOnly);
    ::umask(oldMask);
    fs::remove_all(folder);
}

TEST(SpdlogSink, AFileThatCannotBeOpenedStillLeavesStderrLogging) {
    EXPECT_FALSE(platform::SpdlogSink::Install("/proc/stepback-cannot-write/log.txt"));
    engine::Log::Info("still logged to stderr");
    platform::SpdlogSink::Uninstall();
}

}  // namespace
