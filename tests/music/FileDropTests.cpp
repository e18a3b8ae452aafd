// Files dropped on the window: the probe tells videos from music by their content (files made
// with GStreamer at test time, an MP3 behind an ID3v2 tag, a text or picture under a media name,
// an empty file, a folder, a missing path), and the drop opens the matching practice screen,
// replaces one already open, keeps the last of several files dropped together, and toasts the
// rest without opening anything.

#include <gst/gst.h>

#include <filesystem>
#include <fstream>

#include "MusicTestSupport.h"
#include "engine/EventSystem.h"
#include "platform/gst/player/MediaFileProbe.h"
#include "shell/FileDropOpener.h"
#include "shell/Screens.h"
#include "support/GstPipeline.h"

namespace music::testing {
namespace {

namespace fs = std::filesystem;
using platform::MediaFileKind;

// The sample files are made once for the suite, since the tests only read them; hence the static
// folder, set up and dropped by the suite-level hooks.
class MediaFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        _folder = std::make_unique<TempFolder>();
        const std::string at = _folder->Path() + "/";
        // Each source has a num-buffers limit, so it ends by itself and the muxer can finish the
        // file; without it the pipeline would never reach its end.
        const std::pair<const char*, const char*> made[] = {
            {"clip.mp4", "videotestsrc num-buffers=15 ! video/x-raw,width=160,height=120 ! x264enc ! mp4mux"},
            {"clip.mkv", "videotestsrc num-buffers=15 ! video/x-raw,width=160,height=120 ! x264enc ! matroskamux"},
            {"song.mp3", "audiotestsrc num-buffers=40 ! audioconvert ! lamemp3enc"},
            {"tagged.mp3", "audiotestsrc num-buffers=40 ! audioconvert ! lamemp3enc ! id3v2mux"},
            {"tone.wav", "audiotestsrc num-buffers=20 ! audioconvert ! wavenc"},
            {"tone.ogg", "audiotestsrc num-buffers=20 ! audioconvert ! vorbisenc ! oggmux"},
            {"still.png", "videotestsrc num-buffers=1 ! video/x-raw,width=64,height=64 ! pngenc"},
        };
        for (const auto& [name, pipeline] : made) {
            std::string error;
            ASSERT_TRUE(test::support::RunGstPipeline(std::string(pipeline) + " ! filesink location=" + at + name, &error))
                << name << ": " << error;
        }
        // Each unnamed stream closes at the end of its statement, so the text is written out
        // before a test probes it.
        std::ofstream(at + "notes.txt") << "练习笔记：第二段慢一点\n";
        std::ofstream(at + "fake.mp4") << "not a video at all, only words\n";
        std::ofstream(at + "empty.mp3");
        // Needs song.mp3 from the loop above: the bytes stay MP3 and only the name claims a video.
        fs::copy_file(at + "song.mp3", at + "song-named.mp4");
        fs::create_directories(at + "folder.mp4");
    }
    static void TearDownTestSuite() { _folder.reset(); }
    static std::string At(const std::string& name) { return _folder->Path() + "/" + name; }
    static inline std::unique_ptr<TempFolder> _folder;
};

TEST_F(MediaFiles, TheProbeGoesByContentNotByName) {
    // Other means a file is there but is neither video nor music, a still picture included;
    // Missing means there is no file at that path, and a folder counts as that even when named
    // like a video.
    const std::pair<const char*, MediaFileKind> cases[] = {
        {"clip.mp4", MediaFileKind::Video},     {"clip.mkv", MediaFileKind::Video},
        {"song.mp3", MediaFileKind::Audio},     {"tagged.mp3", MediaFileKind::Audio},
        {"tone.wav", MediaFileKind::Audio},     {"tone.ogg", MediaFileKind::Audio},
        {"song-named.mp4", MediaFileKind::Audio}, {"still.png", MediaFileKind::Other},
        {"notes.txt", MediaFileKind::Other},    {"fake.mp4", MediaFileKind::Other},
        {"empty.mp3", MediaFileKind::Other},    {"folder.mp4", MediaFileKind::Missing},
        {"gone.mp4", MediaFileKind::Missing},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(platform::MediaFileProbe::Probe(At(name)), kind) << name;
    EXPECT_EQ(platform::MediaFileProbe::Probe(""), MediaFileKind::Missing);
}

// The drop itself, on the app's screens (the practice screens are the shell's stand-ins here;
// the app-run test drops onto the real ones).
class FileDrops : public MusicTest {
protected:
    static void SetUpTestSuite() { StartService(false); }
    void SetUp() override {
        MusicTest::SetUp();
        // The probe given here judges by the name's ending, so the dropped paths need not exist,
        // and it notes every path it is asked about. A path ending in gone.txt is Missing, while
        // notes.txt is Other.
        shell::FileDropOpener::Install(_app->GetApp(), [this](const std::string& path) {
            _probed.push_back(path);
            if (path.ends_with(".mp4")) return MediaFileKind::Video;
            if (path.ends_with(".mp3")) return MediaFileKind::Audio;
            return path.ends_with("gone.txt") ? MediaFileKind::Missing : MediaFileKind::Other;
        });
    }
    void Drop(const std::string& path) { _app->Events().FileDropped(path); }
    std::vector<std::string> _probed;
};

TEST_F(FileDrops, AVideoOpensThePracticeScreenSignedOutAndMusicReplacesItWhileItRuns) {
    Drop("/videos/routine.mp4");
    ASSERT_TRUE(FramesUntil([&] { return IsLoaded("DelayCamera"); }, 5));
    ASSERT_TRUE(service::Store::SelecetedVideo);
    EXPECT_EQ(service::Store::SelecetedVideo->Url, "/videos/routine.mp4");
    // The title is the file's name without folder or extension.
    EXPECT_EQ(service::Store::SelecetedVideo->Title, "routine");
    EXPECT_FALSE(IsLoaded("Login"));

    Drop("/music/beat.mp3");
    ASSERT_TRUE(FramesUntil([&] { return IsLoaded("DelayCameraAudio"); }, 5));
    EXPECT_FALSE(IsLoaded("DelayCamera"));
    // Music is handed over in DefaultVideo, and SelecetedVideo is emptied so that the routine no
    // longer stands as the choice.
    EXPECT_EQ(service::Store::SelecetedVideo, nullptr);
    EXPECT_EQ(service::Store::DefaultVideo->Url, "/music/beat.mp3");
    EXPECT_EQ(_probed, (std::vector<std::string>{"/videos/routine.mp4", "/music/beat.mp3"}));
}

TEST_F(FileDrops, OfSeveralFilesDroppedTogetherTheLastOpensOneScreen) {
    Drop("/videos/a.mp4");
    Drop("/music/b.mp3");
    Drop("/videos/c.mp4");
    // No frame is asked for between the three drops, so all of them have arrived before these
    // frames run.
    Frames(10);
    // Counting matters here: a.mp4 and c.mp4 lead to the same screen, and IsLoaded alone would not
    // notice it being opened twice.
    EXPECT_EQ(LoadedCount("DelayCamera"), 1);
    EXPECT_FALSE(IsLoaded("DelayCameraAudio"));
    EXPECT_EQ(service::Store::SelecetedVideo->Url, "/videos/c.mp4");
}

TEST_F(FileDrops, AMusicScreenStillOnItsWayWhenAVideoIsDroppedMakesWayForIt) {
    ASSERT_TRUE(shell::Screens::OpenAsync("DelayCameraAudio"));
    // The drop follows the opening call with no frame between them, while the music screen is
    // still loading.
    Drop("/videos/now.mp4");
    ASSERT_TRUE(FramesUntil([&] { return IsLoaded("DelayCamera"); }, 5));
    // Extra frames give the music screen time to turn up late, which checking at once could miss.
    Frames(5);
    EXPECT_FALSE(IsLoaded("DelayCameraAudio"));
    EXPECT_EQ(LoadedCount("DelayCamera"), 1);
}

TEST_F(FileDrops, OtherFilesAndMissingOnesAreToastedAndOpenNothing) {
    Drop("/home/me/notes.txt");
    // The toast carries only the file's name, without its folder.
    ASSERT_TRUE(FramesUntil([&] { return Toasted("notes.txt 不是视频或音乐文件，无法用来练习"); }, 5));
    Drop("/home/me/gone.txt");
    ASSERT_TRUE(FramesUntil([&] { return Toasted("找不到文件 gone.txt"); }, 10));
    EXPECT_FALSE(IsLoaded("DelayCamera"));
    EXPECT_FALSE(IsLoaded("DelayCameraAudio"));
    EXPECT_EQ(service::Store::SelecetedVideo, nullptr);
}

}  // namespace
}  // namespace music::testing
