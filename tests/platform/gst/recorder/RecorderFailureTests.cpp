// Recordings that end badly, each in a child process: killed in the middle, a file size limit
// reached (what a full disk does to the writer), a folder the user may not write.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <filesystem>
#include <thread>

#include "RecordedMedia.h"
#include "RecorderTestSupport.h"

using namespace recorder_test;

namespace {

std::string After(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
}

}  // namespace

TEST(RecorderChild, AKilledRecordingStillPlaysUpToItsLastFragment) {
    TempFolder folder;
    ChildRecorder child({folder.Path(), "20", "--tone"});
    const std::string path = After(child.ReadLine(), "started ");
    ASSERT_FALSE(path.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    child.Kill();
    EXPECT_EQ(child.Wait(), -9);
    const RecordedMedia media = RecordedMedia::Inspect(path);
    ASSERT_TRUE(media.Discovered) << media.Error;
    EXPECT_EQ(media.Width, 1280);
    EXPECT_EQ(media.Height, 720);
    EXPECT_TRUE(media.HasAudio);
    EXPECT_GE(media.DecodedPictures, 20) << "fragments of half a second are on disk";
}

TEST(RecorderChild, AFullDiskEndsTheRecordingWithWhatWasWrittenAndAClearError) {
    TempFolder folder;
    const int limit = 1'000'000;
    ChildRecorder child({folder.Path(), "20", "--noise", "--file-limit", std::to_string(limit)});
    const std::string path = After(child.ReadLine(), "started ");
    ASSERT_FALSE(path.empty());
    // The child notices that the recording ended by itself after the frame whose Update delivered the
    // notifications, so "self-ended" may come before or after them; begin comes before completed.
    std::vector<std::string> lines;
    for (std::string line = child.ReadLine(); !line.empty(); line = child.ReadLine()) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "self-ended"), lines.end())
        << "the write failure ends the recording without a stop";
    const auto begin = std::find(lines.begin(), lines.end(), "begin " + path);
    const auto completed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("completed ", 0) == 0;
    });
    ASSERT_NE(begin, lines.end());
    ASSERT_NE(completed, lines.end());
    EXPECT_LT(begin, completed);
    EXPECT_EQ(completed->rfind("completed ready=1 error=The recording stopped: ", 0), 0u) << *completed;
    EXPECT_EQ(child.Wait(), 0);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_LE(std::filesystem::file_size(path), static_cast<std::uintmax_t>(limit));
    const RecordedMedia media = RecordedMedia::Inspect(path);
    ASSERT_TRUE(media.Discovered) << media.Error;
    EXPECT_GT(media.DecodedPictures, 0) << "the fragments written before the failure play";
}

TEST(RecorderChild, AFolderThatCannotBeWrittenIsAClearStartError) {
    TempFolder folder;
    const std::string readOnly = folder.Path() + "/read-only";
    std::filesystem::create_directory(readOnly);
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod(readOnly.c_str(), 0555);
    // Root may write anywhere: the child gives up root first.
    ChildRecorder child({readOnly, "1", "--as-nobody"});
    EXPECT_EQ(child.ReadLine(), "start-failed The recording folder " + readOnly + " cannot be written: Permission denied.");
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(readOnly));
}
