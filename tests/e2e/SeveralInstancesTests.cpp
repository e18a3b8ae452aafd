// The service as a deployment runs it on several machines, on loopback: one PostgreSQL database,
// one Redis server, two stepback-service programs, and HAProxy in front of them. A `stepback camera`
// reaches instance A and the practice screen's connection manager instance B (each through a
// front end of the balancer that prefers its instance and falls back to the other); they pair
// across the instances and the picture arrives. A comment written through A is read through B.
// Then A is killed: the camera reconnects through the balancer to B, the clients that were on A
// and did not come back leave the lists once A's heartbeat has expired, and the comment is kept.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/TestApp.h"
#include "engine/Texture.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/camera/TimePattern.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "remote/ClientInfo.h"
#include "remote/MessageJson.h"
#include "remote/RTCSelectController.h"
#include "server/Accounts.h"
#include "server/Catalogue.h"
#include "server/Database.h"
#include "server/HttpsClient.h"
#include "server/Service.h"
#include "server/TestStore.h"
#include "server/signal/SignalPeer.h"
#include "server/signal/TestRedis.h"
#include "service/Store.h"
#include "service/User.h"
#include "support/ChildProcess.h"
#include "support/SignalService.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using server::test::TestRedis;
using server::test::TestStore;
using test::support::ChildProcess;
using test::support::ExitCode;
using test::support::ReadFile;

constexpr const char* HaproxyProgram = "/usr/sbin/haproxy";

// A port nothing listens on now, for one of HAProxy's front ends.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

struct Ports {
    int Api = 0;
    int Pairing = 0;
};

// The ports from the program's log once it listens; zeros when it never says.
Ports PortsOf(ChildProcess& program) {
    const std::regex said("API on port ([0-9]+), pairing on port ([0-9]+)");
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && program.Running()) {
        std::smatch found;
        const std::string log = program.Output();
        if (std::regex_search(log, found, said)) return {std::stoi(found[1].str()), std::stoi(found[2].str())};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

// How often `part` occurs in `text`.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class SeveralInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const bool ci = [] {
            const char* value = std::getenv("CI");
            return value && std::string(value) == "true";
        }();
        if (!TestStore::Postgres()) GTEST_SKIP() << "several instances share a database server: the PostgreSQL run";
        if (const std::string why = TestRedis::Unavailable(); !why.empty()) {
            if (ci) FAIL() << why;
            GTEST_SKIP() << why;
        }
        if (!fs::exists(HaproxyProgram)) {
            if (ci) FAIL() << "HAProxy is not installed";
            GTEST_SKIP() << "HAProxy is not installed (scripts/install-deps installs it)";
        }
        std::string pattern = (fs::temp_directory_path() / "stepback-e2e-instances-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
        _store = TestStore::Make();
        ASSERT_EQ(_store->Error(), "");
    }
    void TearDown() override {
        _spare.reset();
        _signal.reset();
        _http.reset();
        _app.reset();
        _link.reset();
        engine::Log::SetSink(nullptr);
        _balancer.reset();
        _b.reset();
        _a.reset();
        _store.reset();
        if (!_dir.empty()) {
            if (HasFailure()) {
                std::fprintf(stderr, "logs kept in %s\n", _dir.c_str());
            } else {
                std::error_code ec;
                fs::remove_all(_dir, ec);
            }
        }
    }

    std::unique_ptr<ChildProcess> Instance(const std::string& name, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments = {"--data", _dir + "/" + name, "--host", "127.0.0.1", "--api-port", "0",
                                              "--port", "0", "--no-sample-media", "--database", _store->Url(),
                                              "--redis", TestRedis::Url(), "--shared-files", _dir + "/files"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return std::make_unique<ChildProcess>(STEPBACK_SERVICE_BINARY, arguments, fs::path(_dir) / (name + ".log"));
    }
    std::string CaFile() const { return _dir + "/a/tls/ca.pem"; }

    // HAProxy: the API round robin over both, and one signalling front end per instance that
    // falls back to the other one when its own stops answering.
    void StartBalancer(const Ports& a, const Ports& b) {
        _apiPort = FreePort();
        _viaA = FreePort();
        _viaB = FreePort();
        std::ofstream config(_dir + "/haproxy.cfg");
        const auto server = [](const char* name, int port, bool backup) {
            return std::string("  server ") + name + " 127.0.0.1:" + std::to_string(port) +
                   " check inter 200ms fall 1 rise 1" + (backup ? " backup" : "") + "\n";
        };
        config << "global\n  maxconn 256\n"
                  "defaults\n  mode tcp\n  timeout connect 1s\n  timeout client 90s\n  timeout server 90s\n"
                  "  retries 3\n  option redispatch\n"
               << "frontend api\n  bind 127.0.0.1:" << _apiPort << "\n  default_backend api\n"
               << "backend api\n  balance roundrobin\n" << server("a", a.Api, false) << server("b", b.Api, false)
               << "frontend via_a\n  bind 127.0.0.1:" << _viaA << "\n  default_backend signal_a\n"
               << "backend signal_a\n" << server("a", a.Pairing, false) << server("b", b.Pairing, true)
               << "frontend via_b\n  bind 127.0.0.1:" << _viaB << "\n  default_backend signal_b\n"
               << "backend signal_b\n" << server("b", b.Pairing, false) << server("a", a.Pairing, true);
        config.close();
        _balancer = std::make_unique<ChildProcess>(HaproxyProgram,
                                                   std::vector<std::string>{"-db", "-f", _dir + "/haproxy.cfg"},
                                                   fs::path(_dir) / "haproxy.log");
    }

    // A person signed in straight through the shared database, as the sign-in page would.
    service::User SignIn(const std::string& name) {
        server::DatabaseLimits limits;
        limits.Url = _store->Url();
        auto db = server::Database::Connect(server::Service::DatabasePath(_dir + "/a"), limits);
        EXPECT_TRUE(db) << db.Error();
        if (!db) return {};
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        server::Accounts accounts(*db.Value(), 300);
        auto code = accounts.IssueCode(name, "secret-12", "", now);
        EXPECT_TRUE(code.Ok());
        if (!code.Ok()) return {};
        server::Catalogue catalogue(*db.Value(), "https://127.0.0.1");
        auto user = accounts.Redeem(code.Value(), now, catalogue);
        EXPECT_TRUE(user.Ok());
        return user.Ok() ? user.Value() : service::User{};
    }

    // The practice screen with its remote-camera panel, reaching the service through the balancer
    // (its signalling through the front end that prefers B).
    void StartScreen(const service::User& user) {
        engine::Log::SetSink([this](engine::LogLevel, std::string_view text) { _log.emplace_back(text); });
        test::support::RemoteLink::Options link;
        link.Camera = &_screenCamera;
        link.Http = true;
        _link = std::make_unique<test::support::RemoteLink>(CaFile(), link);
        ASSERT_EQ(_link->Error(), "");
        _app = std::make_unique<engine::TestApp>(1080, 2340);
        _app->GetApp().SetPumpCallback([this] { _link->Pump(); });
        auto settings = service::Settings::Defaults();
        for (const auto& [name, value] : Settings(_viaB)) ASSERT_TRUE(settings.Set(name, value).Ok()) << name;
        service::Store::Configure(std::move(settings));
        ASSERT_TRUE(service::Store::UpdateUser(std::make_shared<service::User>(user)));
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
        // Made after the link, on the context it made this thread's default.
        _http = std::make_unique<server::test::HttpsClient>(CaFile());
    }
    std::vector<std::pair<std::string, std::string>> Settings(int signalPort) const {
        return {{"service_host", "127.0.0.1"}, {"api_port", std::to_string(_apiPort)},
                {"signal_port", std::to_string(signalPort)}, {"ca_file", CaFile()},
                {"data_dir", _dir + "/app"}, {"stun_host", ""}, {"turn_host", ""}};
    }

    void Frame() {
        _app->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool FramesUntil(const std::function<bool()>& done, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            Frame();
            if (_signal) _signal->RunFor(0.001);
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
    // The client ids the account's list names, asked of the instance on `pairingPort`.
    std::vector<std::string> Listed(int pairingPort, const service::User& user) {
        const auto answer = _http->Get("https://localhost:" + std::to_string(pairingPort) + "/user/" + *user.Id +
                                           "/clients",
                                       *user.AccessToken);
        std::vector<std::string> ids;
        if (answer.Status != 200) return {"(" + std::to_string(answer.Status) + ")"};
        if (auto clients = remote::ParseClientList(answer.Body))
            for (const auto& client : *clients) ids.push_back(client.SenderClientId.value_or(""));
        return ids;
    }
    static bool Has(const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    std::string Logs() const {
        return "A:\n" + (_a ? _a->Output() : "") + "\nB:\n" + (_b ? _b->Output() : "") + "\nHAProxy:\n" +
               ReadFile(_dir + "/haproxy.log");
    }

    std::string _dir;
    std::unique_ptr<TestStore> _store;
    std::unique_ptr<ChildProcess> _a, _b, _balancer;
    int _apiPort = 0, _viaA = 0, _viaB = 0;
    std::unique_ptr<test::support::RemoteLink> _link;
    std::unique_ptr<engine::TestApp> _app;
    std::unique_ptr<server::test::HttpsClient> _http;
    std::unique_ptr<server::test::SignalContext> _signal;
    std::unique_ptr<server::test::SignalPeer> _spare;
    platform::SyntheticCamera _screenCamera;
    platform::GstDelayCodec _codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
    practice::PracticeServices _services;
    practice::DelayCameraController* _screen = nullptr;
    remote::RTCSelectController* _panel = nullptr;
    std::vector<std::string> _log;
};

TEST_F(SeveralInstancesTest, ACameraOnOneInstancePairsWithAScreenOnTheOtherAndSurvivesItsInstance) {
    _a = Instance("a");
    const Ports a = PortsOf(*_a);
    ASSERT_NE(a.Pairing, 0) << Logs();
    // One certificate for both, as clients reach them under one name.
    _b = Instance("b", {"--cert", _dir + "/a/tls/server.pem", "--key", _dir + "/a/tls/server-key.pem"});
    const Ports b = PortsOf(*_b);
    ASSERT_NE(b.Pairing, 0) << Logs();
    StartBalancer(a, b);
    const service::User user = SignIn("two-instance-user");
    ASSERT_TRUE(user.Id && user.AccessToken);
    StartScreen(user);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager && _panel->connectionManager->ClientInfo.has_value() &&
                                         _b->OutputContains("registered as \"Server\""); },
                            30))
        << Logs();
    const std::string screenId = _panel->connectionManager->SocketId;

    // The camera client with the same data folder (so the same person), through the front end
    // that prefers A.
    std::vector<std::string> command{"camera", "--name", "camera on A", "--seconds", "100"};
    auto sets = Settings(_viaA);
    sets.emplace_back("camera", "synthetic");
    sets.emplace_back("webrtc_local_addresses", "127.0.0.1");
    sets.emplace_back("local_service", "off");
    for (const auto& [name, value] : sets) {
        command.push_back("--set");
        command.push_back(name + "=" + value);
    }
    const fs::path cameraOutput = fs::path(_dir) / "camera-output.txt";
    ChildProcess::Options run;
    // The test run's marker is no setting of the app's (STEPBACK_<NAME> are settings).
    run.Unset = {"STEPBACK_TEST_POSTGRES_DIR"};
    ChildProcess camera(STEPBACK_BINARY, command, cameraOutput, run);
    ASSERT_TRUE(camera.Started());
    const auto everything = [&] { return "camera client:\n" + ReadFile(cameraOutput) + "\n" + Logs(); };
    ASSERT_TRUE(FramesUntil([&] { return Rows(_panel->ClientsContainer).size() == 1; }, 40)) << everything();
    EXPECT_TRUE(_a->OutputContains("registered as \"Client\"")) << everything();
    EXPECT_FALSE(_b->OutputContains("registered as \"Client\"")) << everything();
    Rows(_panel->ClientsContainer)[0]->GetComponent<engine::Button>()->Click();
    const std::string cameraId = _panel->selectedClient->SenderClientId.value_or("");
    auto sizes = Rows(_panel->ResolutionItemContainer);
    ASSERT_FALSE(sizes.empty());
    sizes[0]->GetComponent<engine::Button>()->Click();

    // The picture arrives across the instances: the camera's live synthetic picture, moving on.
    ASSERT_TRUE(FramesUntil([&] { return _screen->ThridVideoType == practice::ThridVideoType::RTC; }, 40))
        << everything();
    std::optional<std::uint32_t> first, last;
    ASSERT_TRUE(FramesUntil([&] { return (first = RemoteTime()).has_value(); }, 15)) << "no time pattern";
    ASSERT_TRUE(FramesUntil([&] { last = RemoteTime(); return last && *last >= *first + 200; }, 30))
        << "the remote picture does not move on\n" << everything();

    // A device straight on A (not through the balancer), which cannot come back once A is gone.
    _signal = std::make_unique<server::test::SignalContext>(CaFile());
    _spare = std::make_unique<server::test::SignalPeer>(*_signal, "wss://localhost:" + std::to_string(a.Pairing) + "/",
                                                        *user.AccessToken);
    ASSERT_TRUE(_spare->Open());
    remote::ClientInfo spareInfo;
    spareInfo.SenderClientId = "spare-on-a";
    spareInfo.UserId = *user.Id;
    spareInfo.DeviceName = "spare";
    spareInfo.CleintRoleType = "Client";
    _spare->Send(remote::WriteSocketMessage(spareInfo));
    ASSERT_TRUE(FramesUntil([&] { return Has(Listed(b.Pairing, user), "spare-on-a"); }, 10)) << everything();
    for (const int port : {a.Pairing, b.Pairing}) {
        const auto ids = Listed(port, user);
        EXPECT_TRUE(Has(ids, screenId) && Has(ids, cameraId) && Has(ids, "spare-on-a")) << port;
    }

    // A comment through A is read through B, and through the balancer.
    server::test::HttpCall comment;
    comment.Method = "POST";
    comment.Url = "https://localhost:" + std::to_string(a.Api) + "/Workout/api/workout/videos/fat-burn-01/comments";
    comment.Body = R"({"CreatorId":")" + *user.Id + R"(","Message":"written through A"})";
    comment.Token = *user.AccessToken;
    ASSERT_EQ(_http->Send(comment).Status, 200);
    const std::string commentsPath = "/Workout/api/workout/videos/fat-burn-01/comments";
    const auto readB = _http->Get("https://localhost:" + std::to_string(b.Api) + commentsPath);
    ASSERT_EQ(readB.Status, 200);
    EXPECT_NE(readB.Body.find("written through A"), std::string::npos) << readB.Body;

    // A dies without a chance to tidy up.
    const int cameraRegistrationsOnB = Count(_b->Output(), "registered as \"Client\"");
    _a->Signal(SIGKILL);
    ASSERT_TRUE(_a->Wait(10).has_value());
    const auto killed = Clock::now();
    // The camera comes back through the balancer, to B; the spare, which was on A alone, leaves the
    // lists once A's presence has expired.
    ASSERT_TRUE(FramesUntil([&] { return Count(_b->Output(), "registered as \"Client\"") > cameraRegistrationsOnB; }, 30))
        << everything();
    ASSERT_TRUE(FramesUntil([&] {
        const auto ids = Listed(b.Pairing, user);
        return !Has(ids, "spare-on-a") && Has(ids, cameraId) && Has(ids, screenId);
    }, 30)) << everything();
    EXPECT_GE(Clock::now() - killed, std::chrono::seconds(2));
    // B finds A's heartbeat gone at its next own beat and tells the group (the screen) that the
    // spare left; the list leaves it out from the moment A's presence expired.
    EXPECT_TRUE(FramesUntil([&] { return _b->OutputContains("spare-on-a was on an instance that stopped"); }, 10))
        << Logs();
    EXPECT_TRUE(FramesUntil([&] { return Rows(_panel->ClientsContainer).size() == 1; }, 10)) << everything();

    // Nothing committed is lost, and writes go on through the one instance left.
    for (int i = 0; i < 4; ++i) {
        const auto read = _http->Get("https://localhost:" + std::to_string(_apiPort) + commentsPath);
        ASSERT_EQ(read.Status, 200) << "request " << i << ": " << read.Body;
        EXPECT_NE(read.Body.find("written through A"), std::string::npos) << read.Body;
    }
    server::test::HttpCall like;
    like.Method = "PUT";
    like.Url = "https://localhost:" + std::to_string(_apiPort) + "/Workout/api/workout/videos/like";
    like.Body = R"({"VideoId":"fat-burn-01","UserId":")" + *user.Id + R"("})";
    like.Token = *user.AccessToken;
    EXPECT_EQ(_http->Send(like).Status, 200);
    EXPECT_TRUE(_b->Running()) << Logs();

    camera.Signal(SIGTERM);
    const auto status = camera.Wait(15, [&] { Frame(); });
    ASSERT_TRUE(status.has_value()) << everything();
    EXPECT_EQ(ExitCode(*status), 0) << everything();
}

}  // namespace
