// The `stepback` binary itself, headless, with its in-process service and the synthetic camera:
// a guest picks music on a fresh install (the sample track from the service, a file of the test's
// own through --pick after signing in) and practises with it; and files are dropped on the window
// through SDL's own event queue, onto Home and onto practice screens already open.

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "service/TempDirectory.h"
#include "support/GstPipeline.h"
#include "support/RunCommand.h"

namespace music::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class MusicAppRun : public ::testing::Test {
protected:
    void SetUp() override { gst_init(nullptr, nullptr); }
    void Make(const std::string& pipeline, const std::string& name) {
        std::string error;
        ASSERT_TRUE(test::support::RunGstPipeline(pipeline + " ! filesink location=\"" + _dir.Path() + "/" + name + "\"", &error))
            << name << ": " << error;
    }
    // The app takes every STEPBACK_* variable for a setting, so the screenshots' folder is kept from it.
    test::support::CommandResult Run(const std::string& script, const std::string& extra) {
        const std::string command = "cd '" + _dir.Path() + "' && env -u STEPBACK_LAYOUT_SHOTS '" STEPBACK_BINARY
                                    "' --headless --fast --set data_dir='" + _dir.Path() +
                                    "/data' --set camera=synthetic --set local_service=on --set signal_port=0 " +
                                    extra + " --script '" + std::string(STEPBACK_MUSIC_SCRIPTS) + "/" + script + "' 2>&1";
        return test::support::RunCommand(command);
    }
    // With STEPBACK_LAYOUT_SHOTS set to a folder the screenshots are kept there, for a person to
    // look at.
    void ExpectShots(std::initializer_list<const char*> shots) {
        const char* keep = std::getenv("STEPBACK_LAYOUT_SHOTS");
        for (const char* shot : shots) {
            const fs::path path = fs::path(_dir.Path()) / shot;
            EXPECT_TRUE(fs::exists(path)) << shot;
            if (keep && *keep && fs::exists(path))
                fs::copy_file(path, fs::path(keep) / shot, fs::copy_options::overwrite_existing);
        }
    }
    std::string Log() { return ReadAll(fs::path(_dir.Path()) / "data" / "stepback.log"); }
    service::testing::TempDirectory _dir;
};

TEST_F(MusicAppRun, AGuestGetsTheSampleSignsInToAddMusicAndPractisesWithIt) {
    Make("audiotestsrc num-buffers=200 ! audioconvert ! lamemp3enc", "song.mp3");
    const auto run = Run("music-practice.script", "--pick '" + _dir.Path() +
                                                      "/song.mp3' --signin music-runner --set signin_passphrase=practice-pass-1");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    ExpectShots({"music-1-sample.png", "music-2-picked.png", "music-3-practice.png", "music-4-back.png"});
    const std::string log = Log();
    EXPECT_NE(log.find("DelayCameraAudio: playing the music " + _dir.Path() + "/song.mp3"), std::string::npos) << log;
    // The library as the run left it: the sample first, then the pick.
    const std::string appData = ReadAll(fs::path(_dir.Path()) / "data" / "AppData.json");
    const auto sample = appData.find("Documents/127.0.0.1video-gamefilessample-music.mp3");
    const auto picked = appData.find(_dir.Path() + "/song.mp3");
    ASSERT_NE(sample, std::string::npos) << appData;
    ASSERT_NE(picked, std::string::npos) << appData;
    EXPECT_LT(sample, picked);
    EXPECT_TRUE(fs::exists(fs::path(_dir.Path()) / "data" / "Documents" / "127.0.0.1video-gamefilessample-music.mp3"));
}

TEST_F(MusicAppRun, DroppedFilesOpenTheirPracticeScreensAndATextFileIsToasted) {
    Make("videotestsrc num-buffers=90 pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 ! x264enc ! mp4mux",
         "clip.mp4");
    Make("audiotestsrc num-buffers=200 ! audioconvert ! lamemp3enc", "my song.mp3");
    std::ofstream(_dir.Path() + "/notes.txt") << "第二段慢一点\n";
    const auto run = Run("drop.script", "");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    ExpectShots({"drop-1-text.png", "drop-2-music.png", "drop-3-video.png"});
    const std::string log = Log();
    EXPECT_NE(log.find("DelayCameraAudio: playing the music " + _dir.Path() + "/my song.mp3"), std::string::npos) << log;
    EXPECT_NE(log.find("Dropped file " + _dir.Path() + "/clip.mp4 (video)"), std::string::npos) << log;
    // A guest's drops ask nobody to sign in.
    EXPECT_FALSE(fs::exists(fs::path(_dir.Path()) / "data" / "User.json"));
}

}  // namespace
}  // namespace music::testing
