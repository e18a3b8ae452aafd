#include <gtest/gtest.h>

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

TEST(SpdlogSink, AFileThatCannotBeOpenedStillLeavesStderrLogging) {
    EXPECT_FALSE(platform::SpdlogSink::Install("/proc/stepback-cannot-write/log.txt"));
    engine::Log::Info("still logged to stderr");
    platform::SpdlogSink::Uninstall();
}

}  // namespace
