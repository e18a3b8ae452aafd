// The recording folder's default (the XDG videos directory) and file names that never collide.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "RecorderTestSupport.h"
#include "platform/gst/recorder/RecordingFolder.h"

using platform::RecordingFolder;
using recorder_test::TempFolder;

TEST(RecordingFolder, ResolvesTheSettingElseTheXdgVideosDirectory) {
    TempFolder home;
    std::filesystem::create_directories(home.Path() + "/.config");
    std::filesystem::create_directories(home.Path() + "/cfg");
    std::ofstream(home.Path() + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                             "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
    // The two files name different folders, so the resolved path shows which of them was read.
    std::ofstream(home.Path() + "/cfg/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"/srv/videos\"\n";
    const std::string h = home.Path();
    struct Case {
        const char* name;
        std::string configured;
        RecordingFolder::Environment env;
        std::string expected;
    };
    // Both user-dirs files exist for all rows; only the setting and the environment decide. The
    // second row expands $HOME to get h/Filme, and the third prefers the cfg folder over
    // ~/.config. The last row's home does not exist, so there is no file to read and the path
    // falls back to Videos. A configured folder is used as it stands, while the others get
    // /Stepback appended.
    const Case cases[] = {
        {"the setting wins", "/data/rec", {{"HOME", h}}, "/data/rec"},
        {"user-dirs.dirs under ~/.config", "", {{"HOME", h}}, h + "/Filme/Stepback"},
        {"user-dirs.dirs under XDG_CONFIG_HOME", "", {{"HOME", h}, {"XDG_CONFIG_HOME", h + "/cfg"}}, "/srv/videos/Stepback"},
        {"XDG_VIDEOS_DIR in the environment", "", {{"HOME", h}, {"XDG_VIDEOS_DIR", "/mnt/v"}}, "/mnt/v/Stepback"},
        {"no user-dirs.dirs", "", {{"HOME", h + "/nobody"}}, h + "/nobody/Videos/Stepback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingFolder::Resolve(c.configured, c.env), c.expected);
    }

    // "$HOME/" switches the folder off: recordings still get a folder of their own.
    std::ofstream(h + "/.config/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/\"\n";
    // The file written above replaces the one the second row reads, so this case has to follow the
    // table. Taken literally, the entry would give h/Stepback.
    EXPECT_EQ(RecordingFolder::Resolve("", {{"HOME", h}}), h + "/Videos/Stepback");
}

TEST(RecordingFolder, NamesFilesByLocalTimeAndNeverTwiceInOneSecond) {
    TempFolder folder;
    // Neither level exists yet, so reserving the first file has to create both.
    const std::string dir = folder.Path() + "/new/Stepback";
    std::tm local{};
    // tm counts years from 1900 and months from 0, so 11 is December.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 23;
    local.tm_hour = 13;
    local.tm_min = 9;
    local.tm_sec = 26;
    // -1 lets mktime work out daylight saving. Starting from local time keeps the expected names
    // the same in any time zone.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        auto path = RecordingFolder::ReserveFile(dir, when);
        ASSERT_TRUE(path) << path.Error();
        // The reserved file must already be on disk, even before anything is recorded into it.
        EXPECT_TRUE(std::filesystem::exists(*path));
        names.insert(std::filesystem::path(*path).filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Stepback_2026-12-23_13-09-26.mp4", "Stepback_2026-12-23_13-09-26_2.mp4",
                                           "Stepback_2026-12-23_13-09-26_3.mp4"}));
}
