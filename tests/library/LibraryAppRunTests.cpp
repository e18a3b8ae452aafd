// The `stepback` binary itself, headless, with its in-process service on loopback, the synthetic
// camera and sign-ins completed by --signin: a script adds a video made here with videotestsrc
// (through --pick, and once through the desktop chooser with a stand-in zenity on the PATH), sees
// its cover in the grid, practises with it and removes it; another imports the service's sample
// clip by a share text put on the clipboard and watches the progress reach 100.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "render/PngWriter.h"
#include "service/TempDirectory.h"
#include "support/RunCommand.h"

namespace library::testing {
namespace {

namespace fs = std::filesystem;
using TempFolder = service::testing::TempDirectory;

// A clip of solid green, `seconds` long at 30 pictures a second, made with gst-launch.
std::string MakeGreenClip(const TempFolder& dir, const std::string& name, int seconds) {
    const std::string path = dir / name;
    const auto made = test::support::RunCommand(
        "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(seconds * 30) +
        " pattern=solid-color foreground-color=0xff00c000 ! video/x-raw,width=320,height=180,framerate=30/1 ! videoconvert ! "
        "x264enc speed-preset=ultrafast ! mp4mux ! filesink location='" + path + "' 2>&1");
    EXPECT_EQ(made.ExitCode, 0) << made.Output;
    return path;
}

std::string AppCommand(const TempFolder& dir, const std::string& extra, const std::string& script) {
    return "cd '" + dir.Path() + "' && '" STEPBACK_BINARY "' --headless --fast --set data_dir='" + dir.Path() +
           "/data' --set camera=synthetic --set local_service=on --set signal_port=0 --signin video-runner"
           " --set signin_passphrase=practice-pass-1 " + extra + " --script '" + script + "' 2>&1";
}

render::RgbaImage Read(const TempFolder& dir, const std::string& name) {
    auto image = render::PngWriter::Read(dir / name);
    EXPECT_TRUE(image.Ok()) << name;
    return image.Ok() ? image.Value() : render::RgbaImage{};
}

int GreenPixels(const render::RgbaImage& image) {
    int green = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            const std::uint32_t p = image.At(x, y);
            const int r = int(p >> 24), g = int((p >> 16) & 0xFF), b = int((p >> 8) & 0xFF);
            // Green dominates, bright or dimmed (the practice screen dims the picture during its countdown).
            green += g > 50 && r * 3 < g && b * 3 < g ? 1 : 0;
        }
    return green;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A port nobody listens on right now, for the local service's API (the share text must name it).
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

TEST(LibraryAppRun, AddsAPickedVideoPractisesWithItAndRemovesIt) {
    TempFolder dir;
    const std::string clip = MakeGreenClip(dir, "clip.mp4", 3);
    const auto run = test::support::RunCommand(
        AppCommand(dir, "--pick '" + clip + "'", std::string(STEPBACK_LIBRARY_SCRIPTS) + "/add-practise-remove.script"));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // The cover is the clip's picture, under "File", and it is what the grid and the practice
    // screen show.
    EXPECT_TRUE(fs::exists(dir / "data/File/clip.mp4.png"));
    EXPECT_GT(GreenPixels(Read(dir, "pick-4-added.png")), 10000);
    EXPECT_LT(GreenPixels(Read(dir, "pick-1-empty.png")), 100);
    EXPECT_GT(GreenPixels(Read(dir, "pick-5-practice.png")), 20000);
    EXPECT_LT(GreenPixels(Read(dir, "pick-7-removed.png")), 100);
    // The one-time hint is remembered, and my list is empty again in the saved user.
    EXPECT_NE(ReadFile(dir / "data/AppData.json").find("\"NeedShowSplashPage\":false"), std::string::npos);
    const std::string user = ReadFile(dir / "data/User.json");
    EXPECT_EQ(user.find("clip.mp4"), std::string::npos) << user;
    if (const char* keep = std::getenv("LIBRARY_TEST_SHOTS"); keep && *keep)
        for (const char* shot : {"pick-1-empty.png", "pick-2-tip.png", "pick-3-loading.png", "pick-4-added.png", "pick-5-practice.png",
                                 "pick-6-menu.png", "pick-7-removed.png"})
            fs::copy_file(dir / shot, fs::path(keep) / shot, fs::copy_options::overwrite_existing);
}

TEST(LibraryAppRun, TheDesktopChooserAnswersThePick) {
    TempFolder dir;
    const std::string clip = MakeGreenClip(dir, "chosen.mp4", 2);
    fs::create_directories(dir / "bin");
    {
        std::ofstream zenity(dir / "bin/zenity");
        zenity << "#!/bin/sh\necho \"$@\" > '" << (dir / "zenity-arguments") << "'\necho '" << clip << "'\n";
    }
    fs::permissions(dir / "bin/zenity", fs::perms::owner_all);
    // No portal on a session bus that does not exist; the stand-in zenity comes first on the PATH.
    const std::string environment = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus") + " PATH='" + (dir / "bin") + "':\"$PATH\" ";
    const std::string command = AppCommand(dir, "", std::string(STEPBACK_LIBRARY_SCRIPTS) + "/chooser-add.script");
    const auto run = test::support::RunCommand("cd '" + dir.Path() + "' && " + environment + command.substr(command.find("&&") + 3));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(ReadFile(dir / "zenity-arguments").find("--file-selection"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "data/File/chosen.mp4.png"));
    EXPECT_GT(GreenPixels(Read(dir, "chooser-1-added.png")), 10000);
    EXPECT_NE(ReadFile(dir / "data/User.json").find(clip), std::string::npos);
}

TEST(LibraryAppRun, ImportsTheSampleClipFromAShareTextOnTheClipboard) {
    TempFolder dir;
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string script = dir / "import.script";
    {
        std::ofstream out(script);
        out << "# The share text is on the clipboard before the page opens; the page imports its clip at once.\n"
               "clipboard 7.43 复制打开抖音，看看【跳操】 https://localhost:"
            << port
            << "/video-game/files/hiit-01.mp4 复制此链接\n"
               "wait 2\n"
               "tap Layout/Canvas/TabBar/Tabs/Workout\n"
               "within 5 expect-scene SelectVideo loaded\n"
               "wait 0.5\n"
               "tap SelectVideo/Canvas/Page/Tools/Actions/DownloadPageBtn\n"
               "within 5 expect-scene DownloadPage loaded\n"
               "wait 0.2\n"
               "expect-active DownloadPage/Canvas/Page/Scroll/Content/Import/DownloadBtn false\n"
               "within 60 expect-text DownloadPage/Canvas/Page/Scroll/Content/Import/downloadProgress 正在下载中，100%\n"
               "wait 0.3\n"
               "screenshot import-1-done.png\n"
               "tap DownloadPage/Canvas/Page/Top/Back\n"
               "within 5 expect-scene DownloadPage unloaded\n";
    }
    const auto run = test::support::RunCommand(AppCommand(dir, "--set api_port=" + std::to_string(port), script));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_GT(fs::file_size(dir / "data/File/hiit-01.mp4"), 10000u);
    EXPECT_TRUE(fs::exists(dir / "data/File/hiit-01.png"));
    for (const auto& entry : fs::directory_iterator(dir / "data/File"))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    if (const char* keep = std::getenv("LIBRARY_TEST_SHOTS"); keep && *keep)
        fs::copy_file(dir / "import-1-done.png", fs::path(keep) / "import-1-done.png", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace library::testing
