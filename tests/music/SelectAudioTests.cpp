// The music picker against the real service on 127.0.0.1 with its sample media: the sample track
// fetched on a first visit with an empty library (and a file kept from an earlier run, and no
// network), picks from the stand-in gallery (named after the file, a repeat ignored, a cancel,
// signed out), row taps signed in and signed out, and what closing the picker resets.

#include <filesystem>
#include <fstream>

#include "MusicTestSupport.h"
#include "music/MusicNames.h"
#include "music/SelectAudioController.h"
#include "service/Json.h"
#include "service/web/WebRequestHelper.h"

namespace music::testing {
namespace {

namespace fs = std::filesystem;
constexpr const char* Screen = "SelectAudio";
constexpr const char* List = "Canvas/Page/Scroll/Container";
constexpr const char* LoadingPath = "Canvas/Page/Scroll/Loading";
// Both the row text and the stored Name of the sample's entry. A picked file is named after its
// file instead, so "sample-music.mp3" is not what a row is expected to show.
constexpr const char* SampleName = "示例音乐(Bad guy)";

class SelectAudio : public MusicTest {
protected:
    // GoogleTest calls this once per suite, and again for each fixture derived from this one, so
    // the tests of a suite share one service whose media folder holds the sample track.
    static void SetUpTestSuite() { StartService(true); }

    // Reads the names from the nodes on screen, top to bottom, not from the library, so tests
    // check the two separately. Hidden rows are skipped by Rows, and a row without the text node
    // fails the test inside TextAt.
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        for (engine::Node* row : Rows(Screen, List)) names.push_back(TextAt(*row, music::MusicNames::ItemText));
        return names;
    }
    // The path follows the configured address, so under SelectAudioOffline it is the place for the
    // unreachable address and not for the service's track.
    static std::string SamplePath() {
        return music::SelectAudioController::SampleLocalPath(service::Store::AppSettings().SampleMusicUrl());
    }
    // A library of the given entries, as an earlier visit left it.
    static void KeepLibrary(const std::vector<std::string>& paths) {
        // Starts from a fresh AppData, so the library holds just these entries, each named after
        // its file: "/home/me/Music/first.mp3" gets "first.mp3". Nothing creates the files. Call
        // it before OpenPicker, since a library with an entry is what keeps the picker from
        // waiting for the sample.
        auto data = std::make_shared<service::AppData>();
        for (const std::string& path : paths)
            data->LocalMp3.push_back(service::LocalMp3{path, fs::path(path).filename().string(), service::DateTime::LocalNow()});
        // A failed ASSERT leaves this helper only; the calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(service::Store::UpdateAppData(data).Ok());
    }
    void OpenPicker() {
        // Tests that expect a row "at once" look right after this single frame. Running more
        // frames here would hide the difference between a row listed on opening and one that
        // arrives from a download.
        _app->LoadScene(Screen);
        Frames(1);
    }
};

TEST_F(SelectAudio, AFirstVisitWithAnEmptyLibraryFetchesTheSampleOnceAndListsIt) {
    OpenPicker();
    EXPECT_TRUE(Active(Screen, LoadingPath));
    ASSERT_TRUE(FramesUntil([&] { return RowNames().size() == 1; }));
    EXPECT_EQ(RowNames(), std::vector<std::string>{SampleName});
    EXPECT_FALSE(Active(Screen, LoadingPath));
    // The copy is named after the address without the scheme and the slashes (and without the
    // in-process service's port), under "Documents", and is the service's MP3.
    const std::string path = SamplePath();
    EXPECT_EQ(fs::path(path).filename().string(), "127.0.0.1video-gamefilessample-music.mp3");
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(_dir.Path()) / "data" / "Documents");
    ASSERT_TRUE(fs::exists(path));
    std::ifstream file(path, std::ios::binary);
    unsigned char head[3] = {};
    file.read(reinterpret_cast<char*>(head), 3);
    // Either an ID3 tag or an MPEG frame header, which starts with eleven set bits: 0xFF, then a
    // byte such as 0xFB, where 0xFB & 0xE0 is 0xE0. The buffer starts as zeros, so a file that is
    // too short fails the check.
    EXPECT_TRUE((head[0] == 'I' && head[1] == 'D' && head[2] == '3') || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0));
    const auto library = service::Store::GetAppData()->LocalMp3;
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0].Path, path);
    EXPECT_EQ(library[0].Name, SampleName);
    // Kept in AppData.json, and a second visit adds nothing.
    auto saved = service::FromJson<service::AppData>([&] {
        std::ifstream in(service::Store::AppDataPath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(saved.Ok());
    EXPECT_EQ(saved.Value().LocalMp3, library);
    _app->UnloadScene(Screen);
    OpenPicker();
    // Time for a second fetch or a second entry to show itself, if the reopened picker caused one.
    FramesFor(0.3);
    EXPECT_EQ(RowNames(), std::vector<std::string>{SampleName});
    EXPECT_EQ(service::Store::GetAppData()->LocalMp3.size(), 1u);
}

TEST_F(SelectAudio, ClosedWhileTheSampleIsOnItsWayTheNextVisitListsTheFetchedFileAtOnce) {
    OpenPicker();
    // Clicked after one frame, so that the picker closes before the download has come in.
    Click(Screen, "Canvas/Page/Top/Back");
    Frames(1);
    EXPECT_FALSE(IsLoaded(Screen));
    // The download finishes for the picture cache's other waiters; nobody adds the entry.
    ASSERT_TRUE(FramesUntil([&] { return fs::exists(SamplePath()); }));
    // The file is there, but a callback meant for the closed picker could still run a little
    // later; these frames give it the chance before the library is checked.
    Frames(2);
    EXPECT_TRUE(service::Store::GetAppData()->LocalMp3.empty());
    OpenPicker();
    EXPECT_EQ(RowNames(), std::vector<std::string>{SampleName});
    EXPECT_FALSE(Active(Screen, LoadingPath));
}

TEST_F(SelectAudio, MusicPickedWhileTheSampleIsOnItsWayIsListedAtOnceAndTheSampleAfterIt) {
    SignIn("early-picker");
    OpenPicker();
    _nextPick = "/home/me/Music/warm-up.mp3";
    Click(Screen, "Canvas/Page/Foot/PickAudio");
    EXPECT_EQ(RowNames(), std::vector<std::string>{"warm-up.mp3"});
    EXPECT_FALSE(Active(Screen, LoadingPath));
    ASSERT_TRUE(FramesUntil([&] { return RowNames().size() == 2; }));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"warm-up.mp3", SampleName}));
    // The sample must be added once: a late second entry would make the library three long.
    FramesFor(0.2);
    EXPECT_EQ(service::Store::GetAppData()->LocalMp3.size(), 2u);
}

TEST_F(SelectAudio, PicksAreNamedAfterTheFileListedInOrderAndARepeatOrACancelAddsNothing) {
    SignIn("music-picker");
    KeepLibrary({"/home/me/Music/first.mp3"});
    OpenPicker();
    EXPECT_FALSE(Active(Screen, LoadingPath));
    _nextPick = "/storage/emulated/0/Music/song.mp3";
    Click(Screen, "Canvas/Page/Foot/PickAudio");
    Frames(1);
    ASSERT_EQ(_picks.size(), 1u);
    EXPECT_EQ(_picks[0].Mime, "audio/*");
    EXPECT_EQ(_picks[0].Title, "");
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"first.mp3", "song.mp3"}));
    // The answer is still song.mp3, so this is the repeat. The four clicks answer song, song,
    // nothing and 另一首: four requests to the gallery, two additions, and a library of 1 + 2 = 3.
    Click(Screen, "Canvas/Page/Foot/PickAudio");
    _nextPick = std::nullopt;
    Click(Screen, "Canvas/Page/Foot/PickAudio");
    _nextPick = "/storage/emulated/0/Music/另一首.mp3";
    Click(Screen, "Canvas/Page/Foot/PickAudio");
    Frames(1);
    EXPECT_EQ(_picks.size(), 4u);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"first.mp3", "song.mp3", "另一首.mp3"}));
    const auto library = service::Store::GetAppData()->LocalMp3;
    ASSERT_EQ(library.size(), 3u);
    EXPECT_EQ(library[1].Path, "/storage/emulated/0/Music/song.mp3");
    EXPECT_EQ(library[2].Name, "另一首.mp3");
    EXPECT_TRUE(_toasts.empty());
}

TEST_F(SelectAudio, SignedOutTheAddButtonOpensTheSignInScreenWithoutTheGallery) {
    KeepLibrary({"/home/me/Music/first.mp3"});
    OpenPicker();
    // A usable answer, so that a gallery opened by mistake would also show in the library as a
    // second entry.
    _nextPick = "/storage/emulated/0/Music/song.mp3";
    Click(Screen, "Canvas/Page/Foot/PickAudio");
    Frames(2);
    EXPECT_TRUE(IsLoaded("Login"));
    EXPECT_TRUE(_picks.empty());
    EXPECT_EQ(service::Store::GetAppData()->LocalMp3.size(), 1u);
}

TEST_F(SelectAudio, ARowTapSignedOutOpensTheSignInScreenAfterSettingTheHandOver) {
    KeepLibrary({"/home/me/Music/first.mp3", "/home/me/Music/second.mp3"});
    // Filled beforehand so that the check for null below proves the tap clears it.
    service::Store::SelecetedVideo = std::make_shared<service::Video>();
    OpenPicker();
    Rows(Screen, List).at(1)->Get<engine::Button>().Click();
    Frames(2);
    EXPECT_TRUE(IsLoaded("Login"));
    EXPECT_FALSE(IsLoaded("DelayCameraAudio"));
    EXPECT_EQ(service::Store::SelecetedVideo, nullptr);
    ASSERT_TRUE(service::Store::DefaultVideo);
    EXPECT_EQ(service::Store::DefaultVideo->Url, "/home/me/Music/second.mp3");
    EXPECT_EQ(service::Store::RedirectFrom, service::RedirectFrom::ClassDetail);
}

TEST_F(SelectAudio, ARowTappedTwiceSignedInOpensTheMusicScreenOnceAndClosingResetsOnlyRedirectFrom) {
    SignIn("music-practiser");
    KeepLibrary({"/home/me/Music/first.mp3"});
    OpenPicker();
    // The picker stays loaded under the music screen, so this reference is still good for the
    // third tap, made once that screen is open.
    engine::Button& row = Rows(Screen, List).at(0)->Get<engine::Button>();
    row.Click();
    row.Click();
    ASSERT_TRUE(FramesUntil([&] { return IsLoaded("DelayCameraAudio"); }, 5));
    row.Click();
    Frames(5);
    EXPECT_EQ(LoadedCount("DelayCameraAudio"), 1);
    EXPECT_EQ(service::Store::DefaultVideo->Url, "/home/me/Music/first.mp3");
    _app->UnloadScene("DelayCameraAudio");
    Click(Screen, "Canvas/Page/Top/Back");
    Frames(2);
    EXPECT_FALSE(IsLoaded(Screen));
    EXPECT_EQ(service::Store::RedirectFrom, service::RedirectFrom::Unknown);
    EXPECT_EQ(service::Store::DefaultVideo->Url, "/home/me/Music/first.mp3");
}

// A picture cache bound of 1 MB, which the pictures below go past.
class SelectAudioSmallCache : public SelectAudio {
protected:
    void ConfigureSettings(service::Settings& settings) override { ASSERT_TRUE(settings.Set("picture_cache_mb", "1").Ok()); }
};

TEST_F(SelectAudioSmallCache, TheSampleTrackIsNotACachedPictureTheCacheBoundRemoves) {
    OpenPicker();
    ASSERT_TRUE(FramesUntil([&] { return RowNames().size() == 1; }));
    // Older than every picture, and so the first to go if it counted as one.
    fs::last_write_time(SamplePath(), fs::file_time_type::clock::now() - std::chrono::hours(24));
    const std::string folder = fs::path(SamplePath()).parent_path().string();
    // Each picture is 700 KiB: both together pass the bound and one alone fits, so exactly one has
    // to go, the older. Each stream is a temporary, closed at the end of its statement, so the
    // full sizes are on disk before the trim.
    for (const char* name : {"old-cover.jpeg", "new-cover.jpeg"}) std::ofstream(folder + "/" + name) << std::string(700 * 1024, 'x');
    fs::last_write_time(folder + "/old-cover.jpeg", fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(service::WebRequestHelper::TrimPictureCache(), 1u);
    EXPECT_TRUE(fs::exists(SamplePath()));
    EXPECT_FALSE(fs::exists(folder + "/old-cover.jpeg"));
    EXPECT_TRUE(fs::exists(folder + "/new-cover.jpeg"));
}

// The sample's host does not answer (a closed port on loopback).
class SelectAudioOffline : public SelectAudio {
protected:
    void ConfigureSettings(service::Settings& settings) override {
        ASSERT_TRUE(settings.Set("sample_music_url", "https://127.0.0.1:1/media/sample-music.mp3").Ok());
    }
};

TEST_F(SelectAudioOffline, WithoutTheSampleTheLoadingOverlayStaysNothingIsAddedAndBackStillWorks) {
    OpenPicker();
    // Long enough for the refused connection to be reported, so the overlay is checked after the
    // failure and not while the request is under way.
    FramesFor(1.5);
    EXPECT_TRUE(Active(Screen, LoadingPath));
    EXPECT_TRUE(RowNames().empty());
    EXPECT_TRUE(service::Store::GetAppData()->LocalMp3.empty());
    EXPECT_FALSE(fs::exists(SamplePath()));
    Click(Screen, "Canvas/Page/Top/Back");
    Frames(2);
    EXPECT_FALSE(IsLoaded(Screen));
}

TEST_F(SelectAudioOffline, ASampleFileKeptFromAnEarlierRunIsListedAtOnce) {
    const std::string path = SamplePath();
    // An ofstream does not create folders; without this the write below would fail silently and
    // the test would run without its kept file.
    fs::create_directories(fs::path(path).parent_path());
    // Not an MP3 on purpose: the file being there is enough for it to be listed, whatever it
    // contains.
    std::ofstream(path) << "kept";
    OpenPicker();
    EXPECT_EQ(RowNames(), std::vector<std::string>{SampleName});
    EXPECT_FALSE(Active(Screen, LoadingPath));
    EXPECT_EQ(service::Store::GetAppData()->LocalMp3.at(0).Path, path);
}

}  // namespace
}  // namespace music::testing
