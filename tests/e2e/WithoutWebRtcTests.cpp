// The real `stepback` binary on a machine whose GStreamer lacks a plugin the remote camera needs:
// GStreamer is pointed at a folder of links to every system plugin but the one left out, with a
// registry of its own (an element of zero rank could still be made, so the plugin must be gone).
// The practice screen opens, its remote-camera panel says what is missing and the rest of the
// screen works; `stepback camera` ends at once with an error that names the plugin.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/RunCommand.h"

namespace {

namespace fs = std::filesystem;

using RunResult = test::support::CommandResult;  // stdout and stderr together

class WithoutWebRtcTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "stepback-e2e-nowebrtc-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a folder from " << pattern;
        _folder = pattern;
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(_folder);
    }

    // A plugin folder with every system plugin except `left out` (a file name such as
    // "libgstwebrtc.so"); returns its path.
    std::string PluginsWithout(const std::string& leftOut) {
        const fs::path plugins = _folder / ("plugins-" + leftOut);
        fs::create_directories(plugins);
        int linked = 0;
        bool sawLeftOut = false;
        for (const auto& entry : fs::directory_iterator(STEPBACK_GST_PLUGINS_DIR)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".so") continue;
            if (name == leftOut) {
                sawLeftOut = true;
                continue;
            }
            fs::create_symlink(entry.path(), plugins / name);
            ++linked;
        }
        EXPECT_TRUE(sawLeftOut) << leftOut << " is not in " << STEPBACK_GST_PLUGINS_DIR << ": nothing would be missing";
        EXPECT_GT(linked, 10);
        return plugins.string();
    }

    // Runs the binary with GStreamer limited to `plugins` and a fresh registry for that folder.
    RunResult Run(const std::string& plugins, const std::string& arguments) {
        const std::string command = "cd '" + _folder.string() + "' && GST_PLUGIN_SYSTEM_PATH_1_0='" + plugins +
                                    "' GST_PLUGIN_PATH_1_0= GST_REGISTRY_1_0='" + plugins + "/registry.bin' '" +
                                    STEPBACK_BINARY "' " + arguments + " 2>&1";
        return test::support::RunCommand(command);
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = _folder / name;
        std::ofstream(path) << text;
        return path.string();
    }

    fs::path _folder;
};

TEST_F(WithoutWebRtcTest, ThePanelSaysWhatIsMissingAndTheCameraClientEndsNamingIt) {
    struct Case {
        std::string File;    // the plugin's library, left out
        std::string Plugin;  // its name, as the app tells it
    };
    // webrtcbin itself, and the encoder of the video the app sends.
    const std::vector<Case> cases{{"libgstwebrtc.so", "webrtc"}, {"libgstvpx.so", "vpx"}};
    const std::string panel = "DelayCamera/Canvas/RTCCameraSelect";
    const std::string status = panel + "/Content/SelectPage/LinkStatus";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Plugin);
        const std::string plugins = PluginsWithout(c.File);
        const std::string script =
            Write("panel-" + c.Plugin + ".txt",
                  "wait 1\n"
                  "tap DelayCamera/Canvas/TopMenuPanel/AddBtn\n"
                  "wait 0.5\n"
                  "expect-active " + panel + "/Content/SelectPage true\n"
                  "expect-active " + status + " true\n"
                  "expect-text " + status + " 此设备无法使用远程摄像头：缺少 GStreamer 插件 " + c.Plugin + "\n"
                  // No empty code frame and no refresh that cannot do anything.
                  "expect-active " + panel + "/Content/SelectPage/QRFrame false\n"
                  "expect-active " + panel + "/Content/SelectPage/Referesh false\n"
                  "expect-active " + panel + "/Content/SelectPage/ShowDelay true\n"
                  // The rest of the panel and of the screen still answer.
                  "tap " + panel + "/Content/SelectPage/ClosePanelBtn\n"
                  "expect-active " + panel + "/Content/SelectPage false\n"
                  "tap DelayCamera/Canvas/TopMenuPanel/AddBtn\n"
                  "expect-active " + panel + "/Content/SelectPage true\n"
                  "wait 1\n"
                  "expect-scene DelayCamera loaded\n");
        const RunResult app = Run(plugins, "--headless --fast --set start_scene=Demo --set local_service=off "
                                           "--set camera=synthetic --set data_dir='" + (_folder / ("app-" + c.Plugin)).string() +
                                           "' --open DelayCamera --script '" + script + "'");
        EXPECT_EQ(app.ExitCode, 0) << app.Output;
        EXPECT_NE(app.Output.find("GStreamer plugin \"" + c.Plugin + "\" is missing"), std::string::npos) << app.Output;
        EXPECT_EQ(app.Output.find(" failed at "), std::string::npos) << app.Output;

        const RunResult camera =
            Run(plugins, "camera --seconds 5 --set local_service=off --set camera=synthetic --set data_dir='" +
                             (_folder / ("camera-" + c.Plugin)).string() + "'");
        EXPECT_NE(camera.ExitCode, 0) << camera.Output;
        EXPECT_LT(camera.ExitCode, 128) << "ended by a signal\n" << camera.Output;
        EXPECT_NE(camera.Output.find("GStreamer plugin \"" + c.Plugin + "\" is missing"), std::string::npos)
            << camera.Output;
    }
}

}  // namespace
