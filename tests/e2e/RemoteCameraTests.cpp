// A `stepback camera` process as the practice screen's remote camera: the real service (with its
// signalling relay) runs in the test on 127.0.0.1, the camera client is the real binary with the
// synthetic camera, and the practice screen with its remote-camera panel runs in the test. The
// screen lists the camera client, asks for a size, and shows the client's live picture (its
// embedded capture time readable) in the third picture; SIGTERM ends the client cleanly and the
// screen sees it leave. Also the command's start errors.

#include <gtest/gtest.h>
#include <glib.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "engine/Texture.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/camera/TimePattern.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "remote/RTCSelectController.h"
#include "service/Store.h"
#include "support/ChildProcess.h"
#include "support/SignalService.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using test::support::ChildProcess;
using test::support::ExitCode;
using test::support::ReadFile;

class RemoteCameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Where the app's own local service keeps its files: the camera client finds the
        // service's certificate authority there without a ca_file setting.
        _service = test::support::SignalService::Start("stepback-e2e-remote", "app/service").release();
    }
    static void TearDownTestSuite() {
        delete _service;
        _service = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(_service);
        _dir = _service->Folder();
        _appDir = _dir + "/app";
        ASSERT_EQ(_service->CaFile(), _appDir + "/service/tls/ca.pem");
        engine::Log::SetSink([this](engine::LogLevel, std::string_view text) { _log.emplace_back(text); });
        test::support::RemoteLink::Options link;
        link.Camera = &_screenCamera;
        link.Http = true;
        _link = std::make_unique<test::support::RemoteLink>(*_service, link);
        ASSERT_EQ(_link->Error(), "");
        _app = std::make_unique<engine::TestApp>(1080, 2340);
        _app->GetApp().SetPumpCallback([this] { _link->Pump(); });
        _service->ConfigureStore(_appDir);
        // A signed-in user: the relay registers a device only as its access token's user.
        auto user = std::make_shared<service::User>(_service->SignIn("e2e-remote-user"));
        ASSERT_TRUE(user->Id && user->AccessToken);
        ASSERT_TRUE(service::Store::UpdateUser(user));

        _services.Camera = &_screenCamera;
        _services.Codec = &_codec;
        _services.WaitForDelayCoding = true;
        practice::RegisterScenes(_app->Scenes(), _services);
        _app->LoadScene(practice::DelayCameraSceneName);
        _screen = &_app->Find("Canvas")->Get<practice::DelayCameraController>();
        engine::Node* content = _app->Find("Canvas/RTCCameraSelect/Content");
        ASSERT_NE(content, nullptr);
        _panel = &remote::RTCSelectController::Build(*content, *_screen);
        _screen->ShowRemoteCameraPanel();
    }

    void TearDown() override {
        _app.reset();
        _link.reset();
        engine::Log::SetSink(nullptr);
    }

    // The service's addresses and this test's data directory, for both processes; only loopback.
    std::vector<std::pair<std::string, std::string>> ServiceSettings() const {
        auto settings = _service->Settings();
        settings.emplace_back("data_dir", _appDir);
        return settings;
    }
    std::vector<std::string> CameraArguments() const {
        std::vector<std::string> arguments{"camera", "--name", "e2e camera", "--seconds", "60"};
        auto sets = ServiceSettings();
        sets.emplace_back("camera", "synthetic");
        sets.emplace_back("webrtc_local_addresses", "127.0.0.1");
        sets.emplace_back("local_service", "off");
        for (const auto& [name, value] : sets) {
            arguments.push_back("--set");
            arguments.push_back(name + "=" + value);
        }
        return arguments;
    }

    void Frame() {
        _app->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool FramesUntil(const std::function<bool()>& done, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            Frame();
            if (done()) return true;
        }
        return false;
    }
    static std::vector<engine::Node*> Rows(const engine::Weak<engine::Node>& container) {
        std::vector<engine::Node*> rows;
        if (auto* c = container.Get())
            for (const auto& child : c->Children()) rows.push_back(child.get());
        return rows;
    }
    static std::string RowText(engine::Node* row) {
        auto* label = row->Find("Label");
        return label ? label->GetComponent<engine::Text>()->Content() : "";
    }
    std::shared_ptr<engine::Texture> RemoteTexture() const {
        engine::Node* image = _panel->RemoteImage.Get();
        return image ? image->GetComponent<engine::Image>()->GetTexture() : nullptr;
    }
    std::optional<std::uint32_t> RemoteTime() const {
        const auto texture = RemoteTexture();
        if (!texture || texture->Pixels().empty()) return std::nullopt;
        return platform::TimePattern::Read(texture->Pixels(), texture->Width(), texture->Height());
    }

    inline static test::support::SignalService* _service = nullptr;
    std::string _dir;
    std::string _appDir;
    std::unique_ptr<test::support::RemoteLink> _link;
    std::unique_ptr<engine::TestApp> _app;
    platform::SyntheticCamera _screenCamera;
    platform::GstDelayCodec _codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
    practice::PracticeServices _services;
    practice::DelayCameraController* _screen = nullptr;
    remote::RTCSelectController* _panel = nullptr;
    std::vector<std::string> _log;
};

TEST_F(RemoteCameraTest, TheCameraProcessIsShownInTheThirdPictureAndLeavesCleanly) {
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager->ClientInfo.has_value(); }, 10));

    // Same data directory as the screen: the camera client takes the signed-in user of User.json
    // and a client id of its own next to the app's device id.
    const fs::path output = fs::path(_dir) / "camera-output.txt";
    const auto spawned = Clock::now();
    ChildProcess camera(STEPBACK_BINARY, CameraArguments(), output);
    ASSERT_TRUE(camera.Started());
    const auto log = [&] { return "camera client output:\n" + ReadFile(output); };

    ASSERT_TRUE(FramesUntil([&] { return Rows(_panel->ClientsContainer).size() == 1; }, 20)) << log();
    engine::Node* row = Rows(_panel->ClientsContainer)[0];
    EXPECT_EQ(RowText(row), "e2e camera");
    row->GetComponent<engine::Button>()->Click();
    auto sizes = Rows(_panel->ResolutionItemContainer);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(RowText(sizes[0]), "640*480");
    ASSERT_EQ(_panel->selectedClient->SenderClientId, service::Store::DeviceUniqueId() + "-camera");
    ASSERT_EQ(_panel->selectedClient->Cameras[0].Name, platform::SyntheticCamera::DefaultName);
    sizes[0]->GetComponent<engine::Button>()->Click();

    ASSERT_TRUE(FramesUntil([&] { return _screen->ThridVideoType == practice::ThridVideoType::RTC; }, 20)) << log();
    ASSERT_TRUE(RemoteTexture());
    EXPECT_EQ(RemoteTexture()->Width(), 640);
    EXPECT_EQ(RemoteTexture()->Height(), 480);
    EXPECT_TRUE(_panel->RemoteImage.Get()->ActiveSelf());
    EXPECT_EQ(_panel->SenderClientId(), service::Store::DeviceUniqueId() + "-camera");

    // The picture is the other process's live synthetic camera: its embedded capture time (from
    // that process's start) is readable, no later than the time since the process was started,
    // and moves on.
    std::optional<std::uint32_t> first;
    ASSERT_TRUE(FramesUntil([&] { return (first = RemoteTime()).has_value(); }, 10)) << "no time pattern";
    const auto sinceSpawn = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - spawned).count();
    EXPECT_LE(*first, static_cast<std::uint32_t>(sinceSpawn));
    ASSERT_TRUE(FramesUntil([&] { auto t = RemoteTime(); return t && *t >= *first + 200; }, 10))
        << "the remote picture does not move on";

    // SIGTERM ends the client cleanly; the screen hears it leave and drops its row.
    camera.Signal(SIGTERM);
    const auto status = camera.Wait(15, [&] { Frame(); });
    ASSERT_TRUE(status.has_value()) << "the camera client did not end on SIGTERM\n" << log();
    EXPECT_EQ(ExitCode(*status), 0) << log();
    ASSERT_TRUE(FramesUntil([&] { return Rows(_panel->ClientsContainer).empty(); }, 10));
    const std::string text = ReadFile(output);
    EXPECT_NE(text.find("Registered as camera client \"e2e camera\""), std::string::npos) << text;
    EXPECT_NE(text.find("of user " + *service::Store::GetUser()->Id), std::string::npos) << text;
    // The access token went on the upgrade requests, into no log of either process.
    const std::string token = *service::Store::GetUser()->AccessToken;
    EXPECT_EQ(text.find(token), std::string::npos);
    for (const auto& line : _log) EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_NE(text.find(": connected"), std::string::npos) << text;
    EXPECT_NE(text.find("Trusting the local service's certificate authority"), std::string::npos) << text;
    EXPECT_NE(text.find("The camera client was asked to stop"), std::string::npos) << text;
}

TEST_F(RemoteCameraTest, StartErrorsAreClearAndEndTheProcess) {
    struct Case {
        std::vector<std::string> Arguments;
        int Code;
        std::string Says;
    };
    const std::string emptyDir = _dir + "/nobody";
    // The service would refuse to register it as anyone but the signed-in user.
    std::vector<std::string> otherUser = CameraArguments();
    otherUser.insert(otherUser.end(), {"--user", "someone-else"});
    const std::vector<Case> cases{
        {otherUser, 1, "can serve only the signed-in user"},
        {{"camera", "--seconds", "5", "--set", "data_dir=" + emptyDir, "--set", "camera=synthetic"},
         1,
         "needs a user"},
        {{"camera", "--user"}, 2, "--user needs a value"},
        {{"camera", "--headless"}, 2, "it has no window"},
        {{"camera", "--set", "nonsense=1"}, 2, "nonsense"},
    };
    for (const auto& c : cases) {
        const fs::path output = fs::path(_dir) / "camera-error.txt";
        ChildProcess child(STEPBACK_BINARY, c.Arguments, output);
        ASSERT_TRUE(child.Started());
        const auto status = child.Wait(15);
        ASSERT_TRUE(status.has_value()) << c.Says;
        EXPECT_EQ(ExitCode(*status), c.Code) << c.Says << "\n" << ReadFile(output);
        EXPECT_NE(ReadFile(output).find(c.Says), std::string::npos) << ReadFile(output);
    }
}

// The app lays the panel into both practice screens as they load: the add button shows it, its
// close button hides its pages while the panel (and its link) stays. Nobody is signed in: the
// panel registers under its random user id before it shows the pairing code, and closing the page
// withdraws the code's link.
TEST(RemoteCameraPanelInTheApp, BothPracticeScreensGetThePanel) {
    std::string folder = (fs::temp_directory_path() / "stepback-e2e-panel-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    for (const std::string scene : {"DelayCamera", "DelayCameraAudio"}) {
        SCOPED_TRACE(scene);
        const std::string p = scene + "/Canvas/RTCCameraSelect";
        const std::string script = folder + "/" + scene + ".txt";
        {
            std::FILE* f = std::fopen(script.c_str(), "w");
            ASSERT_NE(f, nullptr);
            const std::string steps = "wait 1\n"
                                      "expect-active " + p + " false\n"
                                      "tap " + scene + "/Canvas/TopMenuPanel/AddBtn\n"
                                      "wait 0.5\n"
                                      "expect-active " + p + "/Content/SelectPage true\n"
                                      "expect-text " + p + "/Content/SelectPage/ClosePanelBtn/Label 关闭\n"
                                      // Time for the registration and the code's picture.
                                      "wait 5\n"
                                      "tap " + p + "/Content/SelectPage/ClosePanelBtn\n"
                                      "expect-active " + p + "/Content/SelectPage false\n"
                                      "expect-active " + p + " true\n"
                                      "wait 0.5\n";
            std::fputs(steps.c_str(), f);
            std::fclose(f);
        }
        // Its own local service on free loopback ports, so the panel's link goes nowhere else.
        const std::vector<std::string> arguments = {
            "--headless", "--open", scene, "--script", script, "--set", "camera=synthetic", "--set", "local_service=on",
            "--set", "api_port=0", "--set", "signal_port=0", "--set", "data_dir=" + folder + "/data"};
        ChildProcess app(STEPBACK_BINARY, arguments, fs::path(folder) / "app-output.txt");
        ASSERT_TRUE(app.Started());
        const auto status = app.Wait(90);
        ASSERT_TRUE(status.has_value()) << app.Output();
        EXPECT_EQ(ExitCode(*status), 0) << app.Output();
        // The state of the link as the panel and the app's own relay (another thread) logged it:
        // registered as a guest before the link was offered and its code shown, then withdrawn.
        const std::string log = app.Output();
        const std::vector<std::pair<std::string, std::string>> order{
            {"Remote camera: registered as ", "Remote camera: the pairing QR code is shown"},
            {"Remote camera: the pairing QR code is shown", "Remote camera: the pairing link was withdrawn"},
            {"registered as \"Server\" opening a guest group", "offers a pairing link"},
            {"offers a pairing link", "withdrew its pairing link"},
        };
        for (const auto& [first, then] : order) {
            const size_t a = log.find(first);
            ASSERT_NE(a, std::string::npos) << "missing: " << first << "\n" << log;
            EXPECT_NE(log.find(then, a), std::string::npos) << "missing after \"" << first << "\": " << then << "\n" << log;
        }
        EXPECT_EQ(log.find("sign-in required"), std::string::npos) << log;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
