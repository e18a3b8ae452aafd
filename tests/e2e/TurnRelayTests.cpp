// A practice screen and a `stepback camera` on two networks that do not reach each other, with a
// TURN relay between them as a deployment runs it: coturn with use-auth-secret and the real
// `stepback-service` binary (told the same secret) on a relay network of their own. The test's
// network namespace holds the practice screen; a named namespace holds the relay and the service;
// another holds the camera client. Each end has a route to the relay's address and nothing else,
// and the relay network forwards nothing, so the picture can only come through coturn, with the
// short-lived credentials the service handed each end over its signalling connection. Also: a
// credential whose time has passed, made with the same secret, is refused by coturn.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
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
#include "server/TurnCredentials.h"
#include "server/pairing/NetworkNamespace.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "support/ChildProcess.h"
#include "support/NamedNetworkNamespace.h"
#include "support/SignIn.h"
#include "support/SignalService.h"
#include "support/TurnServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using server::test::NamespaceRun;
using server::test::NetworkNamespace;
using test::support::ChildProcess;
using test::support::ExitCode;
using test::support::NamedNetworkNamespace;
using test::support::ReadFile;
using test::support::TurnServer;

// The relay network's own address (on its lo), where coturn and the service listen; the links of
// the practice screen's and the camera's networks to it.
constexpr const char* RelayAddress = "10.79.0.1";
constexpr const char* ScreenAddress = "10.79.1.1";
constexpr const char* ScreenSideOfRelay = "10.79.1.2";
constexpr const char* CameraAddress = "10.79.2.1";
constexpr const char* CameraSideOfRelay = "10.79.2.2";
constexpr int TurnPort = 3478;
constexpr int ApiPort = 8443;
constexpr int SignalPort = 8080;
constexpr int Lifetime = 3600;
// The relay's shared secret, written to a file for the service; a test's throwaway.
constexpr const char* Secret = "c4f1e8a2b7d93056e1a4c7b2d8f0e3a9";

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// What a TCP connection from here to address:port comes to within a second: 0 when it was
// accepted, else the errno (ECONNREFUSED: the address answered; ENETUNREACH: no way there;
// ETIMEDOUT: nothing came back).
int Connect(const char* address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    int result = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        result = errno;
        if (result == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            if (poll(&wait, 1, 1000) == 1) {
                socklen_t size = sizeof result;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size);
            } else {
                result = ETIMEDOUT;
            }
        }
    }
    close(fd);
    return result;
}

// The lines of `text` that hold every one of `parts`.
int LinesWith(const std::string& text, const std::vector<std::string>& parts) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        bool all = true;
        for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
        count += all ? 1 : 0;
    }
    return count;
}

class TurnRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NetworkNamespace::Inside()) return;
        std::string pattern = (fs::temp_directory_path() / "stepback-e2e-turn-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
        _serviceDir = _dir + "/service";
        _appDir = _dir + "/app";
        MakeNetworks();
        if (HasFatalFailure() || IsSkipped()) return;
        TurnServer::Options turn;
        turn.Address = RelayAddress;
        turn.Port = TurnPort;
        turn.Secret = Secret;
        turn.Folder = _dir;
        turn.Namespace = _relayNet.get();
        _turn = std::make_unique<TurnServer>(turn);
        ASSERT_EQ(_turn->Error(), "");
        ASSERT_TRUE(_turn->WaitReady(15)) << "coturn does not answer STUN on " << RelayAddress << "\n" << _turn->Log();
    }

    void TearDown() override {
        _app.reset();
        _link.reset();
        engine::Log::SetSink(nullptr);
        _service.reset();
        _turn.reset();
        _cameraNet.reset();
        _relayNet.reset();
        if (!_dir.empty()) {
            if (HasFailure()) {
                std::fprintf(stderr, "logs kept in %s\n", _dir.c_str());
            } else {
                std::error_code ec;
                fs::remove_all(_dir, ec);
            }
        }
    }

    // The outer run: the case again, inside a network and mount namespace of its own.
    void RunInNamespace() {
        if (TurnServer::Program().empty() || TurnServer::ClientProgram().empty())
            GTEST_SKIP() << "coturn is not installed (scripts/install-deps installs it)";
        const NamespaceRun run = NetworkNamespace::RunCurrentTest(true);
        if (run.Result == NamespaceRun::Outcome::Skipped) GTEST_SKIP() << run.Output;
        EXPECT_TRUE(run.Result == NamespaceRun::Outcome::Passed) << "inside the network namespace:\n" << run.Output;
    }

    // The practice screen's network (this namespace) --- the relay network --- the camera's
    // network, each end with a route to the relay's address alone.
    void MakeNetworks() {
        const std::string ip = test::support::FindProgram("ip");
        ASSERT_FALSE(ip.empty());
        std::string links;
        {
            std::FILE* pipe = popen((ip + " -o link show").c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe)) links += buffer;
            pclose(pipe);
        }
        // Never anything but a fresh namespace of the test's own: lo and nothing else.
        ASSERT_EQ(LinesWith(links, {": "}), 1) << "not a fresh network namespace, nothing was changed:\n" << links;
        ASSERT_EQ(LinesWith(links, {": lo:"}), 1) << "not a fresh network namespace, nothing was changed:\n" << links;

        _relayNet = std::make_unique<NamedNetworkNamespace>("relay");
        if (!_relayNet->Error().empty()) GTEST_SKIP() << "cannot make a named network namespace: " << _relayNet->Error();
        _cameraNet = std::make_unique<NamedNetworkNamespace>("camera");
        ASSERT_EQ(_cameraNet->Error(), "");
        const std::string relay = _relayNet->Name(), camera = _cameraNet->Name();
        // IPv4 only, so that the routes below are all the ways there are (where the kernel has no
        // IPv6, there is nothing to turn off).
        const std::string noIpv6 = "for f in all default; do p=/proc/sys/net/ipv6/conf/$f/disable_ipv6; "
                                   "[ -e $p ] && echo 1 > $p; done; true";
        ASSERT_EQ(test::support::RunProgram({"sh", "-c", noIpv6}), "");
        for (const std::string& name : {relay, camera})
            ASSERT_EQ(test::support::RunProgram({ip, "netns", "exec", name, "sh", "-c", noIpv6}), "");
        auto run = [&](std::vector<std::string> command) {
            command.insert(command.begin(), ip);
            const std::string failed = test::support::RunProgram(command);
            EXPECT_EQ(failed, "");
            return failed.empty();
        };
        ASSERT_TRUE(run({"link", "set", "lo", "up"}));
        ASSERT_TRUE(run({"link", "add", "screen0", "type", "veth", "peer", "name", "relay0", "netns", relay}));
        ASSERT_TRUE(run({"addr", "add", std::string(ScreenAddress) + "/24", "dev", "screen0"}));
        ASSERT_TRUE(run({"link", "set", "screen0", "up"}));
        ASSERT_TRUE(run({"route", "add", std::string(RelayAddress) + "/32", "via", ScreenSideOfRelay}));
        ASSERT_TRUE(run({"link", "add", "camera0", "netns", camera, "type", "veth", "peer", "name", "relay1", "netns",
                         relay}));
        for (const auto& step : std::vector<std::vector<std::string>>{
                 {"addr", "add", std::string(RelayAddress) + "/32", "dev", "lo"},
                 {"addr", "add", std::string(ScreenSideOfRelay) + "/24", "dev", "relay0"},
                 {"addr", "add", std::string(CameraSideOfRelay) + "/24", "dev", "relay1"},
                 {"link", "set", "relay0", "up"},
                 {"link", "set", "relay1", "up"}})
            ASSERT_EQ(_relayNet->Ip(step), "");
        // The relay network answers what is sent to it and passes nothing on.
        ASSERT_EQ(test::support::RunProgram({ip, "netns", "exec", relay, "sh", "-c",
                                             "echo 0 > /proc/sys/net/ipv4/ip_forward"}),
                  "");
        for (const auto& step : std::vector<std::vector<std::string>>{
                 {"addr", "add", std::string(CameraAddress) + "/24", "dev", "camera0"},
                 {"link", "set", "camera0", "up"},
                 {"route", "add", std::string(RelayAddress) + "/32", "via", CameraSideOfRelay}})
            ASSERT_EQ(_cameraNet->Ip(step), "");
    }

    // stepback-service on the relay network, with the relay's secret from a file.
    void StartService() {
        const std::string secretFile = _dir + "/turn-secret";
        {
            std::ofstream(secretFile) << Secret << "\n";
        }
        ASSERT_EQ(chmod(secretFile.c_str(), 0600), 0);
        const std::vector<std::string> command{STEPBACK_SERVICE_BINARY, "--data", _serviceDir, "--host", RelayAddress,
                                               "--api-port", std::to_string(ApiPort), "--port",
                                               std::to_string(SignalPort), "--no-sample-media", "--turn-url",
                                               std::string("turn:") + RelayAddress + ":" + std::to_string(TurnPort) +
                                                   "?transport=udp",
                                               "--turn-secret-file", secretFile, "--turn-lifetime",
                                               std::to_string(Lifetime)};
        _service = std::make_unique<ChildProcess>(_relayNet->IpProgram(), _relayNet->ExecArguments(command),
                                                  fs::path(_dir) / "service-output.txt");
        ASSERT_TRUE(_service->Started());
        ASSERT_TRUE(WaitFor([&] { return Connect(RelayAddress, SignalPort) == 0 || !_service->Running(); }, 30))
            << _service->Output();
        ASSERT_TRUE(_service->Running()) << _service->Output();
        ASSERT_TRUE(fs::exists(CaFile()));
    }
    std::string CaFile() const { return _serviceDir + "/tls/ca.pem"; }

    // The addresses of the service on the relay network, for both ends.
    std::vector<std::pair<std::string, std::string>> Settings() const {
        return {{"service_host", RelayAddress},         {"api_port", std::to_string(ApiPort)},
                {"signal_port", std::to_string(SignalPort)}, {"ca_file", CaFile()},
                {"data_dir", _appDir},                  {"stun_host", ""},
                {"turn_host", ""}};
    }

    // The practice screen with its remote-camera panel, signed in, in this process.
    void StartScreen() {
        engine::Log::SetSink([this](engine::LogLevel, std::string_view text) { _log.emplace_back(text); });
        test::support::RemoteLink::Options link;
        link.Camera = &_screenCamera;
        link.Http = true;
        // No loopback candidates: this network's own address and the relay's are all there is.
        link.ExtraLocalAddresses = {};
        _link = std::make_unique<test::support::RemoteLink>(CaFile(), link);
        ASSERT_EQ(_link->Error(), "");
        _app = std::make_unique<engine::TestApp>(1080, 2340);
        _app->GetApp().SetPumpCallback([this] { _link->Pump(); });
        auto settings = service::Settings::Defaults();
        for (const auto& [name, value] : Settings()) ASSERT_TRUE(settings.Set(name, value).Ok()) << name;
        service::Store::Configure(std::move(settings));
        auto user = std::make_shared<service::User>(test::support::SignInDirectly(_serviceDir, "turn-relay-user"));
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
    std::shared_ptr<engine::Texture> RemoteTexture() const {
        engine::Node* image = _panel->RemoteImage.Get();
        return image ? image->GetComponent<engine::Image>()->GetTexture() : nullptr;
    }
    std::optional<std::uint32_t> RemoteTime() const {
        const auto texture = RemoteTexture();
        if (!texture || texture->Pixels().empty()) return std::nullopt;
        return platform::TimePattern::Read(texture->Pixels(), texture->Width(), texture->Height());
    }
    // A successful request of `kind` on the relay for a user name that ends in ":<id>".
    bool RelayServed(const std::string& id, const std::string& kind) const {
        return LinesWith(_turn->Log(), {":" + id + ">: incoming packet " + kind + " processed, success"}) > 0;
    }
    std::string Logs() const {
        return "relay log:\n" + (_turn ? _turn->Log() : "") + "\nservice output:\n" +
               (_service ? _service->Output() : "");
    }

    std::string _dir, _serviceDir, _appDir;
    std::unique_ptr<NamedNetworkNamespace> _relayNet, _cameraNet;
    std::unique_ptr<TurnServer> _turn;
    std::unique_ptr<ChildProcess> _service;
    std::unique_ptr<test::support::RemoteLink> _link;
    std::unique_ptr<engine::TestApp> _app;
    platform::SyntheticCamera _screenCamera;
    platform::GstDelayCodec _codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
    practice::PracticeServices _services;
    practice::DelayCameraController* _screen = nullptr;
    remote::RTCSelectController* _panel = nullptr;
    std::vector<std::string> _log;
};

TEST_F(TurnRelayTest, TheCameraOnAnotherNetworkIsShownThroughTheRelay) {
    if (!NetworkNamespace::Inside()) return RunInNamespace();
    StartService();
    if (HasFatalFailure()) return;
    // The two ends reach the relay's address and not each other.
    EXPECT_EQ(Connect(RelayAddress, SignalPort), 0);
    EXPECT_EQ(Connect(CameraAddress, 9), ENETUNREACH) << "the camera's network is reachable without the relay";
    StartScreen();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager && _panel->connectionManager->ClientInfo.has_value() &&
                                         _panel->connectionManager->HasServiceTurnCredentials(); },
                            20))
        << "the practice screen got no relay credentials\n" << Logs();
    const std::string screenId = _panel->connectionManager->SocketId;
    const platform::RTCConfiguration configuration = _panel->connectionManager->GetSelectedSdpSemantics();
    ASSERT_EQ(configuration.iceServers.size(), 1u);
    EXPECT_EQ(configuration.iceServers[0].urls,
              std::vector<std::string>{std::string("turn:") + RelayAddress + ":3478?transport=udp"});
    const std::string screenUser = configuration.iceServers[0].username;
    EXPECT_EQ(screenUser.substr(screenUser.find(':')), ":" + screenId);
    EXPECT_EQ(configuration.iceServers[0].credential, server::TurnCredentials::Password(Secret, screenUser));

    // The camera client on its own network, signed in as the same user (the same data folder).
    std::vector<std::string> command{STEPBACK_BINARY, "camera", "--name", "camera behind the relay", "--seconds", "90"};
    auto sets = Settings();
    sets.emplace_back("camera", "synthetic");
    sets.emplace_back("local_service", "off");
    for (const auto& [name, value] : sets) {
        command.push_back("--set");
        command.push_back(name + "=" + value);
    }
    const fs::path output = fs::path(_dir) / "camera-output.txt";
    ChildProcess::Options run;
    // The namespace run's marker is no setting of the app's (STEPBACK_<NAME> are settings).
    run.Unset = {"STEPBACK_PAIRING_IN_NAMESPACE"};
    ChildProcess camera(_cameraNet->IpProgram(), _cameraNet->ExecArguments(command), output, run);
    ASSERT_TRUE(camera.Started());
    const auto cameraLog = [&] { return "camera client output:\n" + ReadFile(output) + "\n" + Logs(); };

    ASSERT_TRUE(FramesUntil([&] { return Rows(_panel->ClientsContainer).size() == 1; }, 30)) << cameraLog();
    Rows(_panel->ClientsContainer)[0]->GetComponent<engine::Button>()->Click();
    auto sizes = Rows(_panel->ResolutionItemContainer);
    ASSERT_FALSE(sizes.empty());
    const std::string cameraId = _panel->selectedClient->SenderClientId.value_or("");
    EXPECT_EQ(cameraId, service::Store::DeviceUniqueId() + "-camera");
    sizes[0]->GetComponent<engine::Button>()->Click();

    // The picture arrives: the camera's live synthetic picture, its time moving on.
    ASSERT_TRUE(FramesUntil([&] { return _screen->ThridVideoType == practice::ThridVideoType::RTC; }, 40))
        << cameraLog();
    ASSERT_TRUE(RemoteTexture());
    EXPECT_EQ(RemoteTexture()->Width(), 640);
    EXPECT_EQ(RemoteTexture()->Height(), 480);
    std::optional<std::uint32_t> first;
    ASSERT_TRUE(FramesUntil([&] { return (first = RemoteTime()).has_value(); }, 10)) << "no time pattern";
    // Generous on purpose: on a loaded two-core machine the relayed stream can take seconds to
    // settle after its first picture.
    std::optional<std::uint32_t> last;
    ASSERT_TRUE(FramesUntil([&] { last = RemoteTime(); return last && *last >= *first + 200; }, 30))
        << "the remote picture does not move on: first " << *first << ", last " << (last ? std::to_string(*last) : "none")
        << "\n" << cameraLog();

    // Both ends allocated on the relay with the credentials the service made for their ids, and
    // the media went through it.
    const std::string relayLog = _turn->Log();
    EXPECT_TRUE(RelayServed(screenId, "ALLOCATE")) << relayLog;
    EXPECT_TRUE(RelayServed(cameraId, "ALLOCATE")) << relayLog;
    EXPECT_TRUE(RelayServed(screenId, "CREATE_PERMISSION") || RelayServed(cameraId, "CREATE_PERMISSION") ||
                RelayServed(screenId, "CHANNEL_BIND") || RelayServed(cameraId, "CHANNEL_BIND"))
        << relayLog;

    camera.Signal(SIGTERM);
    const auto status = camera.Wait(15, [&] { Frame(); });
    ASSERT_TRUE(status.has_value()) << "the camera client did not end on SIGTERM\n" << cameraLog();
    EXPECT_EQ(ExitCode(*status), 0) << cameraLog();
    // The secret went into no log or output, and the credentials' message was not logged as it came.
    const std::string cameraText = ReadFile(output);
    EXPECT_NE(cameraText.find("OnMessage: the service's TURN credentials"), std::string::npos) << cameraText;
    for (const std::string& text : {cameraText, _service->Output()}) {
        EXPECT_EQ(text.find(Secret), std::string::npos);
        EXPECT_EQ(text.find("TurnCredentialsMessage, Stepback"), std::string::npos) << text;
    }
    for (const std::string& line : _log) {
        EXPECT_EQ(line.find(Secret), std::string::npos) << line;
        EXPECT_EQ(line.find(configuration.iceServers[0].credential), std::string::npos) << line;
    }
}

TEST_F(TurnRelayTest, TheRelayRefusesCredentialsWhoseTimeHasPassed) {
    if (!NetworkNamespace::Inside()) return RunInNamespace();
    server::TurnOptions relay{{std::string("turn:") + RelayAddress + ":" + std::to_string(TurnPort)}, Secret, Lifetime};
    const int64_t now = UnixNow();
    // Made an hour and a minute ago, so a minute past its time; and one made now, as a control.
    const server::TurnGrant expired = server::TurnCredentials::Make(relay, "expired-probe", now - Lifetime - 60);
    const server::TurnGrant fresh = server::TurnCredentials::Make(relay, "fresh-probe", now);
    const auto allocate = [&](const server::TurnGrant& grant, const std::string& name) {
        // One allocation from the screen's network; the peer address is the relay's own.
        return std::make_unique<ChildProcess>(
            TurnServer::ClientProgram(),
            std::vector<std::string>{"-p", std::to_string(TurnPort), "-u", grant.Username, "-w", grant.Password, "-n",
                                     "1", "-m", "1", "-e", RelayAddress, "-r", "3480", RelayAddress},
            fs::path(_dir) / (name + "-output.txt"));
    };

    auto refused = allocate(expired, "expired");
    const auto status = refused->Wait(20);
    ASSERT_TRUE(status.has_value()) << refused->Output();
    EXPECT_NE(ExitCode(*status), 0) << refused->Output();
    EXPECT_NE(refused->Output().find("Cannot complete Allocation"), std::string::npos) << refused->Output();
    EXPECT_GT(LinesWith(_turn->Log(), {"user <" + expired.Username + ">", "error 401"}), 0) << _turn->Log();
    EXPECT_EQ(LinesWith(_turn->Log(), {"user <" + expired.Username + ">", "ALLOCATE processed, success"}), 0);

    // The same secret, in time: allocated.
    auto accepted = allocate(fresh, "fresh");
    EXPECT_TRUE(WaitFor([&] { return RelayServed("fresh-probe", "ALLOCATE") || !accepted->Running(); }, 20))
        << accepted->Output() << "\n" << _turn->Log();
    EXPECT_TRUE(RelayServed("fresh-probe", "ALLOCATE")) << accepted->Output() << "\n" << _turn->Log();
}

}  // namespace
