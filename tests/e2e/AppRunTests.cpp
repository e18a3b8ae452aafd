// The real `stepback` binary run headless with small scripts: screenshots, passing and failing
// scripts, and the log file in the data directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "render/PngWriter.h"
#include "support/RunCommand.h"

namespace {

namespace fs = std::filesystem;

using RunResult = test::support::CommandResult;  // stdout and stderr together

class AppRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own (mkdtemp), so that two runs of the suite on one machine never share it.
        std::string pattern = (fs::temp_directory_path() /
                               ("stepback-e2e-" +
                                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                "-XXXXXX"))
                                  .string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a folder from " << pattern;
        folder = pattern;
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder);
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = folder / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // Runs the binary headless and fast in the test's folder, with the data directory inside it.
    RunResult Start(const std::string& arguments) { return Shell("'" STEPBACK_BINARY "' --headless --fast", arguments); }
    // Runs the binary with a window on a virtual X display.
    RunResult StartWindow(const std::string& arguments) {
        return Shell("xvfb-run -a -s '-screen 0 1280x1024x24' '" STEPBACK_BINARY "'", arguments);
    }
    RunResult Shell(const std::string& program, const std::string& arguments) {
        // The demo scene first, whatever the app's own first screen is; the local service only
        // where a test asks for it (its first start makes certificates and sample media).
        const std::string command = "cd '" + folder.string() + "' && " + program +
                                    " --set start_scene=Demo --set local_service=off --set data_dir='" +
                                    (folder / "data").string() + "' " + arguments + " 2>&1";
        return test::support::RunCommand(command);
    }

    fs::path folder;
};

int CountPixels(const render::RgbaImage& image, int x0, int y0, int x1, int y1, bool (*match)(std::uint32_t)) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) n += match(image.At(x, y) >> 8);
    }
    return n;
}

TEST_F(AppRun, HeadlessRunWritesAScreenshotWithTextAndIcons) {
    const auto run = Start("--seconds 1 --screenshot shot.png");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    auto image = render::PngWriter::Read((folder / "shot.png").string());
    ASSERT_TRUE(image.Ok()) << image.Error();
    EXPECT_EQ(image.Value().Width, 390);
    EXPECT_EQ(image.Value().Height, 844);
    EXPECT_EQ(image.Value().At(3, 3) >> 8, 0xF7F7FAu);  // the light background
    // The title (dark text) in the top band, the red record icon in the icon row.
    const auto dark = [](std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 80 && ((rgb >> 8) & 0xFF) < 80; };
    const auto red = [](std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 90; };
    EXPECT_GT(CountPixels(image.Value(), 60, 16, 330, 50, dark), 300);
    EXPECT_GT(CountPixels(image.Value(), 150, 56, 190, 92, red), 150);
}

TEST_F(AppRun, AScriptWithTapsDragsAndExpectationsPasses) {
    const std::string script = Write("walk.txt",
                                     "# the demo, step by step\n"
                                     "expect-scene Demo loaded\n"
                                     "expect-text Demo/Canvas/Status 准备就绪\n"
                                     "tap Demo/Canvas/StartButton\n"
                                     "expect-text Demo/Canvas/Status 已开始 1 次\n"
                                     "drag Demo/Canvas/Volume/Handle -200 0 0.2\n"
                                     "expect-text Demo/Canvas/VolumeText 音量 0%\n"
                                     "tap Demo/Canvas/Mirror\n"
                                     "expect-text Demo/Canvas/MirrorText 镜像：开\n"
                                     "expect-active Demo/Canvas/Mirror/Check true\n"
                                     "type Demo/Canvas/Name 小明\n"
                                     "expect-text Demo/Canvas/Status 你好，小明\n"
                                     "drag Demo/Canvas/List 0 -300 0.3\n"
                                     "wait 1\n"
                                     "tap Demo/Canvas/List/Content/#12\n"
                                     "expect-text Demo/Canvas/Status 选中：第 13 行 · 开合跳练习\n"
                                     "screenshot after.png\n"
                                     "expect-scene Nowhere unloaded\n");
    const auto run = Start("--script " + script);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(fs::exists(folder / "after.png"));
}

TEST_F(AppRun, AWrongExpectationFailsNamingTheStepLineAndWhatWasFound) {
    const std::string script = Write("wrong.txt",
                                     "tap Demo/Canvas/StartButton\n"
                                     "\n"
                                     "expect-text Demo/Canvas/Status 已开始 5 次\n"
                                     "log never reached\n");
    const auto run = Start("--script " + script);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("script line 3 (expect-text Demo/Canvas/Status 已开始 5 次): found \"已开始 1 次\""),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(run.Output.find("never reached"), std::string::npos);
}

TEST_F(AppRun, UnknownPathsAndInactiveTargetsStopTheScript) {
    struct Case {
        const char* step;
        const char* message;
    };
    const Case cases[] = {
        {"tap Demo/Canvas/Nope", "no node matches \"Demo/Canvas/Nope\" (\"Demo/Canvas\" has: Background, Title, Icons"},
        {"expect-active Other/Canvas true", "scene \"Other\" is not loaded (loaded: Demo)"},
        {"tap Demo/Canvas/Mirror/Check", "but none is active"},
        {"expect-active Demo/Canvas/Mirror/Check true", "found inactive (Demo/Canvas/Mirror/Check is switched off)"},
        {"tap Demo/Canvas/Icons/#9", "no node matches"},
    };
    for (const auto& c : cases) {
        const auto run = Start("--script " + Write("case.txt", std::string(c.step) + "\n"));
        EXPECT_EQ(run.ExitCode, 1) << c.step;
        EXPECT_NE(run.Output.find(c.message), std::string::npos) << c.step << "\n" << run.Output;
    }
}

TEST_F(AppRun, TapsOnlyReachWhatIsVisible) {
    // Row 19 lies below the screen; once the list is scrolled a little (slowly, so it hardly
    // glides on), row 1 sits above the list's viewport, clipped away, with other parts of the page
    // on screen there. Neither tap selects a row.
    const std::string script = Write("hidden.txt",
                                     "tap Demo/**/Row19\n"
                                     "expect-text Demo/Canvas/Status 准备就绪\n"
                                     "drag Demo/Canvas/List 0 -120 2\n"
                                     "wait 1\n"
                                     "tap Demo/**/Row1\n"
                                     "expect-text Demo/Canvas/Status 准备就绪\n"
                                     "tap Demo/**/Row5\n"
                                     "expect-text Demo/Canvas/Status 选中：第 6 行 · 深蹲练习\n");
    const auto run = Start("--script " + script);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("nothing takes pointers"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("Demo/Canvas/List/Content/Row1 is covered"), std::string::npos) << run.Output;
}

TEST_F(AppRun, BadArgumentsAndScriptsAreReported) {
    EXPECT_EQ(Start("--frames many").ExitCode, 2);
    EXPECT_EQ(Start("--set no_such_setting=1 --frames 1").ExitCode, 2);
    const auto unknownStart = Start("--set start_scene=Nowhere --frames 1");
    EXPECT_EQ(unknownStart.ExitCode, 1);
    EXPECT_NE(unknownStart.Output.find("Nowhere"), std::string::npos) << unknownStart.Output;
    const auto unknownScene = Start("--open NoSuchScreen --frames 1");
    EXPECT_EQ(unknownScene.ExitCode, 1);
    EXPECT_NE(unknownScene.Output.find("NoSuchScreen"), std::string::npos);
    const auto badScript = Start("--script " + Write("bad.txt", "tap Demo/Canvas/StartButton\nfly away\n"));
    EXPECT_EQ(badScript.ExitCode, 1);
    EXPECT_NE(badScript.Output.find("script line 2"), std::string::npos) << badScript.Output;
    EXPECT_EQ(Start("--script missing.txt").ExitCode, 1);
    // A script cut short by --frames has not passed.
    const auto cut = Start("--frames 10 --script " + Write("long.txt", "wait 5\nlog end\n"));
    EXPECT_EQ(cut.ExitCode, 1);
    EXPECT_NE(cut.Output.find("script stopped at line 1 before it finished"), std::string::npos) << cut.Output;
}

TEST_F(AppRun, WindowModeDrawsTheSameAndRunsScripts) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string script = Write("window.txt",
                                     "tap Demo/Canvas/StartButton\n"
                                     "expect-text Demo/Canvas/Status 已开始 1 次\n"
                                     "resize 844 390\n"
                                     "frames 3\n"
                                     "screenshot landscape.png\n");
    const auto run = StartWindow("--script " + script + " --screenshot window.png");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    auto portrait = render::PngWriter::Read((folder / "window.png").string());
    auto landscape = render::PngWriter::Read((folder / "landscape.png").string());
    ASSERT_TRUE(portrait.Ok()) << portrait.Error();
    ASSERT_TRUE(landscape.Ok()) << landscape.Error();
    // The window is the display: it was resized to landscape by the script.
    EXPECT_EQ(landscape.Value().Width, 844);
    EXPECT_EQ(landscape.Value().Height, 390);
    EXPECT_EQ(landscape.Value().At(3, 3) >> 8, 0xF7F7FAu);
    const auto dark = [](std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 80 && ((rgb >> 8) & 0xFF) < 80; };
    EXPECT_GT(CountPixels(landscape.Value(), 250, 16, 600, 50, dark), 300);
}

TEST_F(AppRun, LogLinesGoToTheDataDirectory) {
    const auto run = Start("--frames 3");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::ifstream in(folder / "data" / "stepback.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("] [info] Stepback starting"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("] [info] Stepback exits with code 0"), std::string::npos) << text.str();
}

}  // namespace

namespace {

TEST_F(AppRun, TheLocalServiceStartsInsideTheAppOnTheSettingsItWasGiven) {
    // Port 0 for the pairing listener too, so the test never depends on 8080 being free.
    const auto run = Start("--frames 3 --set local_service=on --set signal_port=0");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::ifstream in(folder / "data" / "stepback.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const auto at = log.find("Local service on https://localhost:");
    ASSERT_NE(at, std::string::npos) << log;
    // The announced port is a real one, not the "pick one" 0 of the settings.
    EXPECT_NE(log.substr(at, 45).find_first_of("123456789", 35), std::string::npos) << log.substr(at, 80);
    EXPECT_TRUE(fs::exists(folder / "data" / "service")) << log;
    EXPECT_EQ(log.find("The local service did not start"), std::string::npos) << log;
}

}  // namespace

namespace {

TEST_F(AppRun, StartPageCoversComeFromTheLocalServiceThroughTheAppsHttpClient) {
    // The whole road: the in-process service makes its sample covers, the app trusts its
    // authority, and the start page's cards fetch their covers through the request helper.
    // Paced in real time (no --fast), so the network has the seconds the run says.
    const auto run = Shell("'" STEPBACK_BINARY "' --headless",
                           "--set local_service=on --set signal_port=0 --set start_scene=Index --seconds 6 --screenshot index.png");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    auto shot = render::PngWriter::Read((folder / "index.png").string());
    ASSERT_TRUE(shot.Ok()) << shot.Error();
    // The plan card's cover is a dark generated picture; its placeholder is a light surface.
    const auto dark = [](std::uint32_t rgb) {
        return ((rgb >> 16) & 0xFF) < 70 && ((rgb >> 8) & 0xFF) < 70 && (rgb & 0xFF) < 70;
    };
    const int area = (360 - 30) * (180 - 80);
    EXPECT_GT(CountPixels(shot.Value(), 30, 80, 360, 180, dark), area / 2) << run.Output;
}

}  // namespace

namespace {

// --- The practice screen "DelayCamera" run headless with the synthetic camera ---

int Luma(const render::RgbaImage& image, int x, int y) {
    const std::uint32_t p = image.At(x, y);
    return ((((p >> 24) & 0xFF) * 77 + ((p >> 16) & 0xFF) * 150 + ((p >> 8) & 0xFF) * 29) >> 8);
}

bool Dark(const render::RgbaImage& image, int x, int y) { return Luma(image, x, y) < 12; }

// Reads the capture time the synthetic camera writes into its pictures (a row of blocks in the
// picture's top-left corner: white and black guards, then 32 bits of milliseconds) from one
// camera picture in a screenshot. The picture is the front camera's, so it is shown mirrored: the
// row runs leftwards from its top-right corner. `columnX` is a column through the picture, below
// `fromY`. The capture is 640 pixels wide, whose blocks are 13 pixels.
std::optional<std::uint32_t> ReadShownCaptureTime(const render::RgbaImage& image, int columnX, int fromY, int halfLeft,
                                                  int halfRight) {
    int top = fromY;
    while (top < image.Height && Dark(image, columnX, top)) ++top;
    if (top >= image.Height - 20) return std::nullopt;
    int left = halfLeft, right = halfRight - 1;
    while (left < right && Dark(image, left, top + 2)) ++left;
    while (right > left && Dark(image, right, top + 2)) --right;
    const double scale = (right - left + 1) / 640.0;
    auto block = [&](double blocks) {
        const int x = static_cast<int>(std::lround(right + 1 - blocks * 13 * scale));
        const int y = static_cast<int>(std::lround(top + 1.5 * 13 * scale));
        return Luma(image, x, y);
    };
    if (block(1.5) < 192 || block(2.5) > 64) return std::nullopt;
    std::uint32_t value = 0;
    for (int bit = 0; bit < 32; ++bit) value = (value << 1) | (block(3.5 + bit) >= 128 ? 1u : 0u);
    return value;
}

// The capture times of the live and the delayed picture in a portrait practice screenshot: the
// video area above, the camera area below with the live picture on the left and the delayed one
// on the right.
std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>> ReadLiveAndDelayed(const render::RgbaImage& image) {
    const int half = image.Width / 2;
    return {ReadShownCaptureTime(image, half / 2, image.Height / 2 + 20, 0, half),
            ReadShownCaptureTime(image, half + half / 2, image.Height / 2 + 20, half, image.Width)};
}

TEST_F(AppRun, TheDelayedPictureOfAPracticeScreenIsTenSecondsBehindTheLiveOne) {
    // The layout with both pictures is chosen during the ready countdown, or after it; the delayed
    // picture then fills for ten seconds and shows what the camera saw ten seconds before.
    const std::string slot = "DelayCamera/Canvas/Main/CameraContainer/DelaySlot";
    const std::string tapNormal = "tap DelayCamera/Canvas/TopMenuPanel/LayoutContainer/Normal\n";
    const struct {
        const char* what;
        std::string choose;  // from the screen's opening to 2.5 s into the delay countdown
    } orders[] = {
        {"during", "wait 0.5\n" + tapNormal + "expect-active " + slot + " true\nwait 7\n"},
        {"after", "wait 6\nexpect-active DelayCamera/Canvas/Main/VideoImageContainer/Loading/Top/Container/ReadyCountDown false\n" +
                      tapNormal + "expect-active " + slot + " true\nwait 2.5\n"},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.what);
        const std::string shotName = std::string("delay-") + order.what + ".png";
        const std::string script = Write(std::string("delay-") + order.what + ".txt",
                                         "expect-scene DelayCamera loaded\n" + order.choose +
                                             "expect-text " + slot + "/DelaySecondText 8s\n"
                                             "wait 9\n"
                                             "expect-active " + slot + "/DelaySecondText false\n"
                                             "expect-active " + slot + "/DelayImage true\n"
                                             "screenshot " + shotName + "\n");
        const auto run = Start("--open DelayCamera --set camera=synthetic --script " + script);
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        auto shot = render::PngWriter::Read((folder / shotName).string());
        ASSERT_TRUE(shot.Ok()) << shot.Error();
        const auto [live, delayed] = ReadLiveAndDelayed(shot.Value());
        ASSERT_TRUE(live && delayed) << run.Output;
        EXPECT_NEAR(static_cast<double>(*live) - static_cast<double>(*delayed), 10000, 100) << *live << " " << *delayed;
        EXPECT_GT(*live, 15000u);
    }
}

// The bottom bar's near-white pixels left of the time text: the timeline's fill and knob, and the
// buttons' labels (which stay the same while the video plays).
int TimelineWhite(const render::RgbaImage& image) {
    const auto white = [](std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 230 && ((rgb >> 8) & 0xFF) > 230 && (rgb & 0xFF) > 230; };
    return CountPixels(image, 0, image.Height - 104, 280, image.Height - 70, white);
}

int DifferentPixels(const render::RgbaImage& a, const render::RgbaImage& b, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < a.Width; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
}

TEST_F(AppRun, ThePracticeScreensReferenceVideoPlaysSeeksLoopsFitsPansZoomsAndOffersItsSpeeds) {
    // The sample video (8 s) comes from the in-process service; paced in real time, as the player
    // plays in real time.
    const std::string p = "DelayCamera/Canvas/";
    const std::string controls = p + "BottomMenuPanel/Controls/";
    const std::string sliders = p + "BottomMenuPanel/Timeline/Sliders/";
    const std::string time = p + "BottomMenuPanel/Timeline/_textTimeDuration";
    const std::string speeds = p + "SettingsPanel/PlaybackSpeedOptionsSelect/";
    const std::string script = Write(
        "video.txt",
        "wait 6.5\n"
        "expect-active " + p + "Main/VideoImageContainer/Loading false\n"
        "expect-active " + controls + "PlayOrPauseBtn/PauseSprite true\n"
        "screenshot playing1.png\n"
        "wait 1.2\n"
        "screenshot playing2.png\n"
        "log drag while paused\n"
        "tap " + controls + "PlayOrPauseBtn\n"
        "expect-active " + controls + "PlayOrPauseBtn/PlaySprite true\n"
        "drag " + sliders + "TimeSlider -52 0 0.3\n"
        "wait 0.3\n"
        "expect-text " + time + " 00:02 / 00:08\n"
        "expect-active " + controls + "PlayOrPauseBtn/PlaySprite true\n"
        "log drag while playing\n"
        "tap " + controls + "PlayOrPauseBtn\n"
        "drag " + sliders + "TimeSlider -78 0 0.3\n"
        "expect-active " + controls + "PlayOrPauseBtn/PauseSprite true\n"
        "log clip loop on\n"
        "tap " + controls + "ClipLoopBtn\n"
        "expect-active " + sliders + "StartSlider true\n"
        "expect-active " + sliders + "EndSlider true\n"
        // B is about 6.6 s from A: wait well past it, since a headless run catching up on real time
        // steps its clock faster than the video plays.
        "wait 12\n"
        "log fill and fit\n"
        "tap " + p + "Main/CameraContainer\n"
        "wait 0.4\n"
        "expect-active " + p + "BottomMenuPanel true\n"
        "tap " + controls + "ClipLoopBtn\n"
        "expect-active " + sliders + "StartSlider false\n"
        "tap " + controls + "PlayOrPauseBtn\n"
        "tap " + controls + "FullScreenBtn\n"
        "expect-active " + controls + "FullScreenBtn/FullScreenSprite true\n"
        "tap " + controls + "FullScreenBtn\n"
        "expect-active " + controls + "FullScreenBtn/ExitFullScreenSprite true\n"
        "wait 0.2\n"
        "screenshot filled.png\n"
        "drag " + p + "Main/VideoImageContainer/VideoImage 60 0 0.3\n"
        "wait 0.2\n"
        "screenshot panned.png\n"
        "pinch " + p + "Main/VideoImageContainer/VideoImage 1.6\n"
        "wait 0.2\n"
        "screenshot zoomed.png\n"
        "log option lists\n"
        "tap " + p + "Main/CameraContainer\n"
        "wait 0.4\n"
        "tap " + p + "TopMenuPanel/MoreBtn\n"
        "expect-active " + p + "SettingsPanel true\n"
        "expect-text " + speeds + "#0/Text 0.25\n"
        "expect-text " + speeds + "#3/Text 1\n"
        "expect-text " + speeds + "#7/Text 2\n"
        "tap " + speeds + "#5\n"
        "expect-text " + speeds + "#5/Text 1.5\n"
        "screenshot settings.png\n"
        "tap " + p + "SettingsPanel/SettingConfirmBtn\n"
        "expect-active " + p + "SettingsPanel false\n");
    const auto run = Shell("'" STEPBACK_BINARY "' --headless", "--open DelayCamera --set camera=synthetic --set local_service=on "
                                                               "--set signal_port=0 --script " + script);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    auto read = [&](const char* name) {
        auto image = render::PngWriter::Read((folder / name).string());
        EXPECT_TRUE(image.Ok()) << name;
        return image.Ok() ? image.Value() : render::RgbaImage{};
    };
    const auto playing1 = read("playing1.png"), playing2 = read("playing2.png");
    ASSERT_GT(playing1.Width, 0);
    ASSERT_GT(playing2.Width, 0);
    EXPECT_GT(TimelineWhite(playing2), TimelineWhite(playing1) + 20);  // the timeline's fill grew
    // Playback passed B (about 6.6 s) and went back to A (0 s).
    EXPECT_NE(run.Output.find("DelayCamera: clip loop from 6."), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("back to 0.0 s"), std::string::npos) << run.Output;
    // Paused, so only the pan and the zoom change the video area (above the divider, below the
    // bars).
    const auto filled = read("filled.png"), panned = read("panned.png"), zoomed = read("zoomed.png");
    ASSERT_GT(zoomed.Width, 0);
    const int y0 = 130, y1 = filled.Height / 2 - 20;
    EXPECT_GT(DifferentPixels(filled, panned, y0, y1), 2000);
    EXPECT_GT(DifferentPixels(panned, zoomed, y0, y1), 2000);
    EXPECT_NE(run.Output.find("DelayCamera: playback speed 1.5 chosen"), std::string::npos) << run.Output;
}

}  // namespace

// --- Recording on the practice screen, headless with the synthetic camera ---
namespace {

std::vector<fs::path> Recordings(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

std::string Discover(const fs::path& file) {
    return test::support::RunCommand("gst-discoverer-1.0 '" + file.string() + "' 2>&1").Output;
}

// The length gst-discoverer reports for a recording under a minute, in seconds.
std::optional<double> DiscoveredSeconds(const std::string& discovered) {
    const auto at = discovered.find("Duration: 0:00:");
    if (at == std::string::npos) return std::nullopt;
    return std::stod(discovered.substr(at + 15, 5));
}

TEST_F(AppRun, ARecordingChosenDuringTheCountdownEndsWithTheVideoAndSaveVideoKeepsAPlayableFile) {
    // The sample video (8 s) from the in-process service, paced in real time; the camera toggle is
    // chosen during the countdown, so the recording starts with the video and ends with it.
    const std::string p = "DelayCamera/Canvas/";
    const std::string controls = p + "BottomMenuPanel/Controls/";
    const std::string finish = p + "FinishPanel/";
    const std::string script = Write("record.txt",
                                     "expect-scene DelayCamera loaded\n"
                                     "wait 0.5\n"
                                     "expect-text " + controls + "RecordBtn/RecordText 录制\n"
                                     "tap " + controls + "RecordTypeContainer/RecordCamera\n"
                                     "wait 6\n"
                                     "expect-active " + p + "Main/VideoImageContainer/Loading false\n"
                                     "expect-text " + controls + "RecordBtn/RecordText 结束\n"
                                     "expect-active " + finish + "VideoContainer false\n"
                                     "wait 13\n"
                                     "expect-text " + controls + "RecordBtn/RecordText 录制\n"
                                     "expect-active " + p + "FinishPanel true\n"
                                     "wait 1.5\n"
                                     "expect-active " + finish + "VideoContainer true\n"
                                     "expect-active " + finish + "VideoSavingBar false\n"
                                     "tap " + finish + "VideoContainer/SaveVideo\n"
                                     "expect-text DontDestroyOnLoad/Toast/Bubble/Text 视频存储成功！\n"
                                     "tap " + finish + "VideoContainer/BackBtn\n"
                                     "wait 0.2\n"
                                     "expect-scene DelayCamera unloaded\n");
    const fs::path recordings = folder / "recordings";
    const auto run = Shell("'" STEPBACK_BINARY "' --headless", "--open DelayCamera --set camera=synthetic --set local_service=on "
                                                               "--set signal_port=0 --set recordings_dir='" + recordings.string() +
                                                               "' --script " + script);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("Recorder (camera): started"), std::string::npos) << run.Output;
    const auto files = Recordings(recordings);
    ASSERT_EQ(files.size(), 1u) << run.Output;
    EXPECT_EQ(files[0].extension(), ".mp4");
    const std::string discovered = Discover(files[0]);
    EXPECT_NE(discovered.find("H.264"), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("Width: 640"), std::string::npos) << discovered;
    // About the video's eight seconds.
    const auto seconds = DiscoveredSeconds(discovered);
    ASSERT_TRUE(seconds.has_value()) << discovered;
    EXPECT_GT(*seconds, 6) << discovered;
    EXPECT_LT(*seconds, 10) << discovered;
}

TEST_F(AppRun, BackDuringARecordingEndsItAndTheFinishPanelsBackBtnAloneDeletesTheFile) {
    const std::string p = "DelayCamera/Canvas/";
    const std::string finish = p + "FinishPanel/";
    const std::string script = Write("discard.txt",
                                     "expect-scene DelayCamera loaded\n"
                                     "wait 0.5\n"
                                     "log the camera chosen in the settings panel, the toggle left at no recording\n"
                                     "tap " + p + "TopMenuPanel/MoreBtn\n"
                                     "expect-text " + p + "SettingsPanel/RecordOrderSelect/#0/Text 摄像机\n"
                                     "tap " + p + "SettingsPanel/RecordOrderSelect/#0\n"
                                     "tap " + p + "SettingsPanel/ColseSettingsPanelBtn\n"
                                     "expect-active " + p + "BottomMenuPanel/Controls/RecordTypeContainer/NoRecord/Checkmark true\n"
                                     "tap " + p + "BottomMenuPanel/Controls/RecordBtn\n"
                                     "expect-text " + p + "BottomMenuPanel/Controls/RecordBtn/RecordText 结束\n"
                                     "wait 1.5\n"
                                     "tap " + p + "TopMenuPanel/BackBtn\n"
                                     "wait 0.2\n"
                                     "expect-scene DelayCamera loaded\n"
                                     "expect-active " + p + "FinishPanel true\n"
                                     "wait 1.5\n"
                                     "expect-active " + finish + "VideoContainer true\n"
                                     "tap " + finish + "VideoContainer/BackBtn\n"
                                     "wait 0.2\n"
                                     "expect-scene DelayCamera unloaded\n");
    const fs::path recordings = folder / "recordings";
    const auto run = Shell("'" STEPBACK_BINARY "' --headless", "--open DelayCamera --set camera=synthetic --set recordings_dir='" +
                                                               recordings.string() + "' --script " + script);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("was thrown away"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("Recorder (camera): started"), std::string::npos) << run.Output;
    EXPECT_TRUE(Recordings(recordings).empty()) << run.Output;
}

TEST_F(AppRun, ARefusedStoragePermissionStartsNoRecording) {
    const std::string p = "DelayCamera/Canvas/";
    const std::string script = Write("refused.txt",
                                     "expect-scene DelayCamera loaded\n"
                                     "wait 0.5\n"
                                     "tap " + p + "TopMenuPanel/MoreBtn\n"
                                     "tap " + p + "SettingsPanel/RecordOrderSelect/#0\n"
                                     "tap " + p + "SettingsPanel/ColseSettingsPanelBtn\n"
                                     "log the camera chosen in the settings panel, the toggle left at no recording\n"
                                     "tap " + p + "TopMenuPanel/MoreBtn\n"
                                     "expect-text " + p + "SettingsPanel/RecordOrderSelect/#0/Text 摄像机\n"
                                     "tap " + p + "SettingsPanel/RecordOrderSelect/#0\n"
                                     "tap " + p + "SettingsPanel/ColseSettingsPanelBtn\n"
                                     "expect-active " + p + "BottomMenuPanel/Controls/RecordTypeContainer/NoRecord/Checkmark true\n"
                                     "tap " + p + "BottomMenuPanel/Controls/RecordBtn\n"
                                     "wait 1.5\n"
                                     "expect-text " + p + "BottomMenuPanel/Controls/RecordBtn/RecordText 录制\n"
                                     "expect-active " + p + "FinishPanel false\n");
    const fs::path recordings = folder / "recordings";
    const auto run = Start("--open DelayCamera --set camera=synthetic --set storage_permission=deny --set recordings_dir='" +
                           recordings.string() + "' --script " + script);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("WRITE_EXTERNAL_STORAGE denied"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("recording of 摄像机 chosen"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("Recorder (camera): started"), std::string::npos) << run.Output;
    EXPECT_TRUE(Recordings(recordings).empty());
}

}  // namespace

// --- Screen recording: the practice screen as drawn, read back from the renderer ---
namespace {

TEST_F(AppRun, AScreenRecordingChosenDuringTheCountdownRecordsTheDrawnScreenUntilTheVideoEnds) {
    const std::string p = "DelayCamera/Canvas/";
    const std::string controls = p + "BottomMenuPanel/Controls/";
    const std::string finish = p + "FinishPanel/";
    const std::string script = Write("record-screen.txt",
                                     "expect-scene DelayCamera loaded\n"
                                     "wait 0.5\n"
                                     "tap " + controls + "RecordTypeContainer/RecordScreen\n"
                                     "wait 6\n"
                                     "expect-text " + controls + "RecordBtn/RecordText 结束\n"
                                     "wait 13\n"
                                     "expect-text " + controls + "RecordBtn/RecordText 录制\n"
                                     "expect-active " + p + "FinishPanel true\n"
                                     "wait 1.5\n"
                                     "expect-active " + finish + "VideoContainer true\n"
                                     "tap " + finish + "VideoContainer/SaveVideo\n"
                                     "expect-text DontDestroyOnLoad/Toast/Bubble/Text 视频存储成功！\n");
    const fs::path recordings = folder / "recordings";
    const auto run = Shell("'" STEPBACK_BINARY "' --headless", "--open DelayCamera --set camera=synthetic --set local_service=on "
                                                               "--set signal_port=0 --set recordings_dir='" + recordings.string() +
                                                               "' --script " + script);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("Recorder (screen): started"), std::string::npos) << run.Output;
    const auto files = Recordings(recordings);
    ASSERT_EQ(files.size(), 1u) << run.Output;
    const std::string discovered = Discover(files[0]);
    EXPECT_NE(discovered.find("H.264"), std::string::npos) << discovered;
    // The drawn screen: the headless display is the phone-like 390 x 844 window.
    EXPECT_NE(discovered.find("Width: 390"), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("Height: 844"), std::string::npos) << discovered;
}

}  // namespace

// --- The practice screen over the app's own screens, and what it keeps between openings ---
namespace {

TEST_F(AppRun, ThePracticeScreenSwitchesTheScreensBelowOffUntilItClosesAndKeepsOnlyThePlayOrderAndRecordType) {
    const std::string p = "DelayCamera/Canvas/";
    const std::string record = p + "BottomMenuPanel/Controls/RecordTypeContainer/";
    const std::string first = Write("first.txt",
                                    "expect-scene Layout loaded\n"
                                    "expect-scene DelayCamera loaded\n"
                                    "wait 0.5\n"
                                    "expect-active Layout/Canvas false\n"
                                    "expect-active " + record + "NoRecord/Checkmark true\n"
                                    "tap " + p + "TopMenuPanel/MoreBtn\n"
                                    "tap " + p + "SettingsPanel/PlayOrderSelect/#1\n"
                                    "tap " + p + "SettingsPanel/RecordOrderSelect/#0\n"
                                    "tap " + p + "SettingsPanel/SettingConfirmBtn\n"
                                    "expect-active " + record + "NoRecord/Checkmark true\n"
                                    "tap " + p + "TopMenuPanel/BackBtn\n"
                                    "wait 0.2\n"
                                    "expect-scene DelayCamera unloaded\n"
                                    "expect-active Layout/Canvas true\n");
    const auto run = Start("--set start_scene=Layout --open DelayCamera --set camera=synthetic --script " + first);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::ifstream file(folder / "data" / "AppData.json");
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("\"PlayModel\":1"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"RecordType\":2"), std::string::npos) << stored;

    // A new opening with the camera stored as the recording type still starts with no recording.
    const std::string second = Write("second.txt",
                                     "expect-scene DelayCamera loaded\n"
                                     "wait 0.5\n"
                                     "expect-active " + record + "NoRecord/Checkmark true\n"
                                     "expect-active " + record + "RecordCamera/Checkmark false\n"
                                     "wait 5\n"
                                     "expect-text " + p + "BottomMenuPanel/Controls/RecordBtn/RecordText 录制\n");
    const auto again = Start("--set start_scene=Layout --open DelayCamera --set camera=synthetic --script " + second);
    ASSERT_EQ(again.ExitCode, 0) << again.Output;
    EXPECT_EQ(again.Output.find("Recorder (camera): started"), std::string::npos) << again.Output;
}

}  // namespace

// --- The music practice screen ---
namespace {

TEST_F(AppRun, TheMusicScreenPlaysTheSampleMusicAndStartsTheDelayedDisplayAtTheCountdownsEndInAllPortrait) {
    // Nothing picked: the sample music from the in-process service, paced in real time.
    const std::string p = "DelayCameraAudio/Canvas/";
    const std::string controls = p + "BottomMenuPanel/Controls/";
    const std::string script = Write("music.txt",
                                     "expect-scene DelayCameraAudio loaded\n"
                                     "wait 0.5\n"
                                     "expect-text " + p + "Main/VideoImageContainer/MusicTitle sample-music\n"
                                     "expect-active " + p + "Main/VideoImageContainer/Loading true\n"
                                     "expect-active " + p + "TopMenuPanel/LayoutContainer/AllPortrait/Checkmark true\n"
                                     "wait 5.5\n"
                                     // On a loaded machine the download and the decoder may take longer.
                                     "within 20 expect-active " + p + "Main/VideoImageContainer/Loading false\n"
                                     "within 5 expect-active " + controls + "PlayOrPauseBtn/PauseSprite true\n"
                                     "expect-active " + p + "Main/CameraContainer/DelaySlot false\n"
                                     "log the delay of 10 s runs out while the delayed slot is hidden\n"
                                     "wait 10.5\n"
                                     "log the control bars hid 3 s after the music started: a tap on the pictures brings them\n"
                                     "expect-active " + p + "TopMenuPanel false\n"
                                     "tap " + p + "Main/VideoImageContainer\n"
                                     "wait 0.5\n"
                                     "tap " + p + "TopMenuPanel/LayoutContainer/Normal\n"
                                     "wait 0.2\n"
                                     "within 5 expect-active " + p + "Main/CameraContainer/DelaySlot/DelayImage true\n"
                                     "expect-active " + p + "Main/CameraContainer/DelaySlot/DelaySecondText false\n"
                                     "tap " + p + "TopMenuPanel/BackBtn\n"
                                     "wait 0.2\n"
                                     "expect-scene DelayCameraAudio unloaded\n");
    const auto run = Shell("'" STEPBACK_BINARY "' --headless", "--open DelayCameraAudio --set camera=synthetic --set local_service=on "
                                                               "--set signal_port=0 --script " + script);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("DelayCameraAudio: playing the music https://127.0.0.1:"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("/sample-music.mp3"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("DelayCameraAudio: the delayed display starts in layout 1"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("cannot play"), std::string::npos) << run.Output;
}


// The practice screen the long way round, as a person might use it: a layout during the ready
// countdown and another after it (tapped twice), "+10s", rotate and mirror, a camera recording with
// a new size in the middle, the record button pressed again under the finish panel, a seek in the
// recording, save, back. Checked by what a person sees and keeps.
TEST_F(AppRun, ThePracticeScreenTheLongWayRound) {
    const std::string p = "DelayCamera/Canvas/";
    const std::string slot = p + "Main/CameraContainer/DelaySlot/";
    const std::string layouts = p + "TopMenuPanel/LayoutContainer/";
    const std::string types = p + "BottomMenuPanel/Controls/RecordTypeContainer/";
    const std::string cameraBar = p + "CameraMenuPanel/";
    const std::string finish = p + "FinishPanel/VideoContainer/";
    // Exactly one toggle of each row is on.
    auto oneOn = [&](const std::string& row, const std::vector<std::string>& names, const std::string& on) {
        std::string lines;
        for (const auto& name : names)
            lines += "expect-active " + row + name + "/Checkmark " + (name == on ? "true" : "false") + "\n";
        return lines;
    };
    const std::vector<std::string> layoutNames{"AllPortrait", "Layoutertical", "Normal"};
    const std::vector<std::string> typeNames{"NoRecord", "RecordScreen", "RecordCamera"};
    const std::string script = Write("long-way.txt",
        "expect-scene DelayCamera loaded\n"
        "wait 0.5\n" +
        oneOn(layouts, layoutNames, "AllPortrait") + oneOn(types, typeNames, "NoRecord") +
        "tap " + types + "NoRecord\n" + oneOn(types, typeNames, "NoRecord") +
        "log side by side during the ready countdown\n"
        "tap " + layouts + "Layoutertical\n" + oneOn(layouts, layoutNames, "Layoutertical") +
        "wait 6\n"
        "log split after it, tapped twice; the delay that runs is not restarted\n"
        "tap " + layouts + "Normal\n"
        "tap " + layouts + "Normal\n" + oneOn(layouts, layoutNames, "Normal") +
        "log +10s: twenty seconds\n"
        "tap " + cameraBar + "DelayBtn\n"
        "expect-text " + cameraBar + "DelayBtn/DelayText 20s\n"
        "expect-text " + slot + "DelaySecondText 20s\n"
        "wait 21\n"
        "expect-active " + slot + "DelaySecondText false\n"
        "expect-active " + slot + "DelayImage true\n"
        "screenshot delayed.png\n"
        "tap " + cameraBar + "RotateBtn\n"
        "tap " + cameraBar + "MirrorBtn\n"
        "wait 0.5\n"
        "expect-active " + slot + "DelayImage true\n"
        "screenshot turned.png\n"
        "log the camera recorded, a new size in the middle of it\n"
        "tap " + p + "TopMenuPanel/MoreBtn\n"
        "expect-text " + p + "SettingsPanel/RecordOrderSelect/#0/Text 摄像机\n"
        "tap " + p + "SettingsPanel/RecordOrderSelect/#0\n"
        "tap " + p + "SettingsPanel/ColseSettingsPanelBtn\n"
        "tap " + p + "BottomMenuPanel/Controls/RecordBtn\n"
        "expect-text " + p + "BottomMenuPanel/Controls/RecordBtn/RecordText 结束\n"
        "wait 2\n"
        "tap " + cameraBar + "ResolutionBtn\n"
        "tap " + p + "ResolutionPanel/ResolutionItemContainer/#1\n"
        "wait 4\n"
        "expect-text " + cameraBar + "ResolutionBtn/ResolutionText 1280*720\n"
        "tap " + p + "BottomMenuPanel/Controls/RecordBtn\n"
        "wait 0.2\n"
        "expect-active " + p + "FinishPanel true\n"
        "expect-active " + p + "FinishPanelShade true\n"
        "log the record button under the finish panel starts nothing\n"
        "tap " + p + "BottomMenuPanel/Controls/RecordBtn\n"
        "wait 2\n"
        "expect-active " + p + "FinishPanel/VideoContainer true\n"
        "expect-text " + p + "BottomMenuPanel/Controls/RecordBtn/RecordText 录制\n"
        "drag " + finish + "Slider 90 0\n"
        "wait 0.3\n"
        "tap " + finish + "SaveVideo\n"
        "expect-text DontDestroyOnLoad/Toast/Bubble/Text 视频存储成功！\n"
        "tap " + finish + "BackBtn\n"
        "wait 0.2\n"
        "expect-scene DelayCamera unloaded\n");
    const fs::path recordings = folder / "recordings";
    const auto run = Shell("'" STEPBACK_BINARY "' --headless", "--open DelayCamera --set camera=synthetic --set recordings_dir='" +
                                                               recordings.string() + "' --script " + script);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;

    // The delayed picture is the camera's of twenty seconds before.
    auto shot = render::PngWriter::Read((folder / "delayed.png").string());
    ASSERT_TRUE(shot.Ok()) << shot.Error();
    const auto& image = shot.Value();
    const auto [live, delayed] = ReadLiveAndDelayed(image);
    ASSERT_TRUE(live && delayed) << run.Output;
    EXPECT_NEAR(static_cast<double>(*live) - static_cast<double>(*delayed), 20000, 100) << *live << " " << *delayed;
    // Rotate and mirror turned the pictures, and the delayed one still shows.
    auto turned = render::PngWriter::Read((folder / "turned.png").string());
    ASSERT_TRUE(turned.Ok()) << turned.Error();
    EXPECT_GT(DifferentPixels(image, turned.Value(), image.Height / 2 + 20, image.Height - 120), image.Width * 40);

    // One recording, kept, playable, at the size it started with and as long as it ran.
    EXPECT_NE(run.Output.find("DelayCamera: the timeline was let go at"), std::string::npos) << run.Output;
    const auto files = Recordings(recordings);
    ASSERT_EQ(files.size(), 1u) << run.Output;
    const std::string discovered = Discover(files[0]);
    EXPECT_NE(discovered.find("H.264"), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("Width: 640"), std::string::npos) << discovered;
    const auto seconds = DiscoveredSeconds(discovered);
    ASSERT_TRUE(seconds.has_value()) << discovered;
    // Two seconds before the new size and four after it: a recording that ended at the switch
    // would be about two seconds long. (A loaded machine stretches the script's waits.)
    EXPECT_GT(*seconds, 3.5) << discovered;
    EXPECT_LT(*seconds, 20) << discovered;
}

}  // namespace

namespace {

TEST_F(AppRun, ANewPersonSignedInFromTheProfileTabIsGreetedAndNamed) {
    // The sign-in goes the whole way through the local service's page (the script's browser fills
    // it in); a name the service has never seen is a new person.
    const std::string script = Write("new-person.script", R"(wait 0.5
tap Layout/Canvas/TabBar/Tabs/Profile
within 5 expect-scene Profile loaded
wait 0.5
expect-text Profile/Canvas/Page/Scroll/Content/Header/Who/Name 访客(Guest)
tap Profile/Canvas/Page/Scroll/Content/Header/Who/LoginBtn
within 5 expect-scene Login loaded
wait 0.3
tap Login/Login/Page/Agreement/Toggle
tap Login/Login/Page/WxLogin
within 40 expect-scene NewUserAlert loaded
wait 0.3
expect-text NewUserAlert/Canvas/Card/Title 欢迎加入
screenshot greeting.png
tap NewUserAlert/Canvas/Card/CloseBtn
within 5 expect-scene NewUserAlert unloaded
within 5 expect-text Profile/Canvas/Page/Scroll/Content/Header/Who/Name 脚本新人
expect-active Profile/Canvas/Page/Scroll/Content/Header/Who/LoginBtn false
wait 0.5
screenshot signed-in.png
)");
    const auto run = Start("--seconds 90 --set start_scene=Layout --set local_service=on --set signal_port=0 "
                           "--signin 脚本新人 --set signin_passphrase=script-passphrase --script '" + script + "'");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(fs::exists(folder / "greeting.png"));
    EXPECT_TRUE(fs::exists(folder / "signed-in.png"));
}

}  // namespace
