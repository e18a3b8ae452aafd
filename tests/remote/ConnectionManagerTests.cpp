// The connection manager of two devices in one process, through the real service's signalling
// relay on 127.0.0.1 and real webrtcbin peers: registration, one message per frame, reconnects,
// a camera request answered with video, candidates sent back until their connection exists,
// closing, and the peer connection configuration.

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "engine/Log.h"
#include "engine/TestApp.h"
#include "engine/Texture.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/webrtc/GstWebRtc.h"
#include "platform/http/SoupHttp.h"
#include "platform/net/GLibMainContextPump.h"
#include "platform/ws/SoupWebSocket.h"
#include "remote/ClientCloseMessage.h"
#include "remote/ConnectionCloseMessage.h"
#include "remote/ConnectionManager.h"
#include "remote/MessageJson.h"
#include "remote/RemotePlatform.h"
#include "remote/SocketConnectSuccess.h"
#include "remote/WebSocketStore.h"
#include "server/Service.h"
#include "server/signal/SignalRelay.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/web/WebRequestHelper.h"
#include "support/SignalService.h"

namespace remote {
namespace {

// Fixture for all the manager tests: one signalling service serves the whole suite, while the
// link, the app, the managers and the log are new for each test. A test makes its managers with
// Manager() and then runs Frame() until what it waits for has happened, because a manager acts on
// a received object only when DispatchMessage is called.
class ConnectionManagerTest : public ::testing::Test {
protected:
    // The static raw pointer owns the service from here until TearDownTestSuite deletes it. If the
    // start gives nothing, the assertion in SetUp stops each test before it uses the pointer.
    static void SetUpTestSuite() { _service = test::support::SignalService::Start("stepback-remote").release(); }
    static void TearDownTestSuite() {
        delete _service;
        _service = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(_service);
        // Set before the link is made, so that lines logged while it starts are kept too. The sink
        // holds this fixture's address, which is why TearDown has to take it out again.
        engine::Log::SetSink([this](engine::LogLevel, std::string_view text) { _log.emplace_back(text); });
        _link = std::make_unique<test::support::RemoteLink>(*_service, test::support::RemoteLink::Options{&_camera});
        ASSERT_EQ(_link->Error(), "");
        _context = _link->Context();
        _webrtc = &_link->WebRtc();
        _app = std::make_unique<engine::TestApp>();
        // Each app frame pumps the link through this callback, so the link must live longer than
        // the app. TearDown resets them in that order.
        _app->GetApp().SetPumpCallback([this] { _link->Pump(); });
        _service->ConfigureStore();
    }

    void TearDown() override {
        // The managers are disposed while the app and the link still work, and the five frames
        // give their closing traffic a chance to run. Only then are managers, app and link
        // released, in that order. The check of _app covers a SetUp that stopped before the app
        // was made.
        for (auto& m : _managers) m->Dispose();
        if (_app) Frames(5);
        _managers.clear();
        _app.reset();
        _link.reset();
        engine::Log::SetSink(nullptr);
    }

    // A new device id per test: providers live for the whole run.
    std::string Id(const std::string& name) const {
        // For example, "phone" in the first test becomes
        // "phone-OneObjectPerFrameAndReconnectsQueueOnce", so no test meets the provider of
        // another one's phone.
        return name + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // A manager of account `account`, who becomes the signed-in user (the relay registers a
    // device only as its token's user).
    std::shared_ptr<ConnectionManager> Manager(const std::string& account, const std::string& id) {
        // An account is signed in once per test and its user is kept, so two managers of "user-1"
        // carry the same user id, as the camera test needs. The store's current user is set again
        // on each call, also for a known account, so the account of the latest call is the
        // signed-in one.
        auto it = _accounts.find(account);
        if (it == _accounts.end())
            it = _accounts.emplace(account, _service->SignIn(account)).first;
        EXPECT_TRUE(service::Store::UpdateUser(std::make_shared<service::User>(it->second)));
        auto manager = std::make_shared<ConnectionManager>(it->second.Id.value_or(""), id);
        _managers.push_back(manager);
        return manager;
    }

    // Each manager handles at most one queued object, then the WebRTC side is updated, then the
    // app frame pumps the link. What the pump brings in is therefore handled in the next Frame at
    // the earliest. The pause gives threads outside this one time to work and keeps the rate below
    // 500 frames a second.
    void Frame() {
        for (auto& m : _managers) m->DispatchMessage();
        _webrtc->UpdateOnce(_app->Time().FrameCount(), _app->Time().RealTime());
        _app->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The condition is checked after each frame and not before the first, so even one that already
    // holds costs a frame. The limit is wall clock time on the steady clock, not a number of
    // frames; on running out the answer is false and the caller's assertion reports it.
    bool FramesUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Frame();
            if (done()) return true;
        }
        return false;
    }
    int LogCount(const std::string& text) const {
        int n = 0;
        // Only a whole line that equals the text counts. Tests that know just a part of a line
        // search _log themselves.
        for (const auto& line : _log) n += line == text ? 1 : 0;
        return n;
    }

    inline static test::support::SignalService* _service = nullptr;
    std::unique_ptr<test::support::RemoteLink> _link;
    GMainContext* _context = nullptr;  // the link's
    std::unique_ptr<engine::TestApp> _app;
    platform::GstWebRtc* _webrtc = nullptr;  // the link's
    // The link is given this object's address, so a test can change the cameras by assigning a new
    // value here without building the link again.
    platform::SyntheticCamera _camera;
    std::vector<std::shared_ptr<ConnectionManager>> _managers;
    std::map<std::string, service::User> _accounts;
    // Grows from SetUp to the end of the test and is not cleared in between, so counts taken from
    // it are totals for the test so far.
    std::vector<std::string> _log;
};

TEST_F(ConnectionManagerTest, OneObjectPerFrameAndReconnectsQueueOnce) {
    auto manager = Manager("user-q", Id("phone"));
    int connected = 0, closed = 0;
    manager->OnConnectSuccess.AddListener([&] { ++connected; });
    manager->OnSelfConnectionClosed.AddListener([&](int) { ++closed; });
    manager->WebSocketConnect();
    ASSERT_TRUE(FramesUntil([&] { return connected == 1; }));
    for (int reconnect = 0; reconnect < 3; ++reconnect) {
        // The socket is closed underneath the manager, which hears of it only through its
        // provider, as with a lost connection. 1000 is the WebSocket code for a normal close.
        WebSocketStore::GetSocketProvider(manager->SocketId).Connection()->Close(1000);
        ASSERT_TRUE(FramesUntil([&] { return closed == reconnect + 1; }));
        manager->WebSocketConnect();
        // The first connection already counted 1, so round 0 waits for 2 and round 2 for 4.
        ASSERT_TRUE(FramesUntil([&] { return connected == reconnect + 2; }));
    }
    // A handler attached again at each reconnect would queue one greeting several times. These
    // frames let such extra greetings be dispatched before the count is compared with 4, one first
    // connection and three reconnects.
    Frames(10);
    // One greeting per connection: the handler was attached once.
    EXPECT_EQ(connected, 4);
    EXPECT_TRUE(manager->Queue.empty());

    // Two objects raised in one dispatch are acted on in two frames, in order.
    auto& provider = WebSocketStore::GetSocketProvider(manager->SocketId);
    std::vector<std::string> order;
    manager->OnClientClose.AddListener([&](const std::string& id) { order.push_back(id); });
    // The objects are raised on the provider with no frame between them, so both are waiting in
    // the Queue when the first DispatchMessage runs.
    for (const char* id : {"first", "second"}) {
        auto gone = std::make_shared<ClientCloseMessage>();
        gone->SenderClientId = id;
        provider.OnMessage.Invoke(gone);
    }
    manager->DispatchMessage();
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    manager->DispatchMessage();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // A root object without a type is taken from the queue and ignored.
    provider.OnMessage.Invoke(std::make_shared<UntypedObject>());
    manager->DispatchMessage();
    EXPECT_TRUE(manager->Queue.empty());

    // After Dispose the close still arrives through the provider; the manager is detached.
    int providerCloses = 0;
    provider.OnMessage.AddListener([&](const std::shared_ptr<SocketObject>& o) {
        providerCloses += o->Kind() == SocketObjectKind::SelfConnectionClosed ? 1 : 0;
    });
    // The listener added above is independent of the manager: its count shows that the close was
    // delivered, and the empty Queue shows that the manager no longer takes anything in.
    manager->Dispose();
    ASSERT_TRUE(FramesUntil([&] { return providerCloses == 1; }));
    EXPECT_TRUE(manager->Queue.empty());
}

TEST_F(ConnectionManagerTest, RequestedCameraVideoArrivesAndCloses) {
    auto phone = Manager("user-1", Id("phone"));
    auto camera = Manager("user-1", Id("camera"));
    int phoneReady = 0, cameraReady = 0;
    std::vector<std::string> announced;
    // Each side registers from its own connect event, so registration follows the greeting however
    // long the connection takes.
    phone->OnConnectSuccess.AddListener([&] {
        ++phoneReady;
        phone->RegisterClient("Server", "跳舞测试");
    });
    phone->OnClient.AddListener([&](const ClientInfo& info) { announced.push_back(info.SenderClientId.value_or("")); });
    camera->OnConnectSuccess.AddListener([&] {
        ++cameraReady;
        camera->RegisterClient("Client", "desk camera");
    });
    camera->ServeCameraRequests();
    phone->WebSocketConnect();
    // The phone has to be registered before the camera connects, so that there is already a client
    // to which the camera's arrival can be announced.
    ASSERT_TRUE(FramesUntil([&] { return phone->ClientInfo.has_value(); }));
    camera->WebSocketConnect();
    ASSERT_TRUE(FramesUntil([&] { return !announced.empty(); }));
    EXPECT_EQ(announced[0], camera->SocketId);
    // The role name passed to RegisterClient ends up in CleintRoleType, while ClientType holds the
    // constant ClientKind. The two must not be mixed up.
    EXPECT_EQ(phone->ClientInfo->CleintRoleType, "Server");
    EXPECT_EQ(phone->ClientInfo->ClientType, ConnectionManager::ClientKind);

    std::shared_ptr<engine::Texture> picture;
    std::string trackFrom, trackConnection;
    phone->OnTrack.AddListener([&](const std::string& from, const std::string& connection, const Text&,
                                   const platform::RTCTrackEvent& event) {
        trackFrom = from;
        trackConnection = connection;
        // The cast gives null for a track that is not video, and such a track is passed over. For
        // a video track the latest texture is kept in picture, which the wait below looks at.
        auto video = std::dynamic_pointer_cast<platform::VideoStreamTrack>(event.Track);
        if (video) video->OnVideoReceived = [&](const std::shared_ptr<engine::Texture>& t) { picture = t; };
    });
    std::vector<platform::RTCPeerConnectionState> cameraStates;
    // The states are collected in a list because Connected may be followed by another state before
    // the test looks.
    camera->OnConnectionStateChange.AddListener(
        [&](const std::string&, platform::RTCPeerConnectionState s) { cameraStates.push_back(s); });
    // RefreshRate 0: the camera captures at 30.
    phone->RequestCamera(camera->SocketId, platform::SyntheticCamera::DefaultName, {640, 480, 0});
    // Allows twice the usual time, since the peers must connect and video must flow before there
    // is a texture. Waiting for the width of 640 rules out a picture of another size.
    ASSERT_TRUE(FramesUntil([&] { return picture && picture->Width() == 640; }, 20)) << "no remote picture";
    EXPECT_EQ(trackFrom, camera->SocketId);
    // The texture does not tell the capture rate, so the camera's log line has to: a request for
    // {640, 480, 0} must open at 640x480@30. Only part of the line is compared.
    bool capturedAt30 = false;
    for (const auto& line : _log) capturedAt30 |= line.find("opened at 640x480@30") != std::string::npos;
    EXPECT_TRUE(capturedAt30);

    ASSERT_EQ(phone->Connections.size(), 1u);
    ASSERT_EQ(camera->Connections.size(), 1u);
    const auto& receiver = *phone->Connections[0];
    const auto& sender = *camera->Connections[0];
    EXPECT_EQ(receiver.Name, "receiver");
    EXPECT_EQ(sender.Name, "sender");
    EXPECT_EQ(receiver.Id.size(), 36u);
    EXPECT_EQ(receiver.Id, trackConnection);
    // Each end has an Id of its own and keeps the other end's Id as PairId, so the two must cross
    // over. OnTrack reported the phone's own connection Id, not the camera's.
    EXPECT_EQ(receiver.PairId, sender.Id);
    EXPECT_EQ(sender.PairId, receiver.Id);
    EXPECT_TRUE(receiver.MediaStream != nullptr);
    EXPECT_NE(std::find(cameraStates.begin(), cameraStates.end(), platform::RTCPeerConnectionState::Connected),
              cameraStates.end());
    EXPECT_EQ(LogCount("receiver:" + receiver.Id), 1);
    // The camera side logs the Id of its peer, which is why the receiver's Id is expected in both
    // lines.
    EXPECT_EQ(LogCount("sender PeerId:" + receiver.Id), 1);

    // The phone ends it; the camera closes its side when the close message comes.
    phone->CloseRTCConnection(receiver.Id, camera->SocketId);
    // The phone's list is empty as soon as the call returns. The camera's list needs frames,
    // because its side waits for the message to travel through the relay.
    EXPECT_TRUE(phone->Connections.empty());
    ASSERT_TRUE(FramesUntil([&] { return camera->Connections.empty(); }));
    EXPECT_GE(LogCount("ConnectionCloseMessage received!"), 1);
    // Unknown ids change nothing.
    phone->CloseRTCConnection("", camera->SocketId);
    phone->CloseRTCConnection("no-such-connection", camera->SocketId);
}

TEST_F(ConnectionManagerTest, CandidatesWithoutConnectionGoBackUnchanged) {
    auto phone = Manager("user-2", Id("phone"));
    bool registered = false;
    phone->OnConnectSuccess.AddListener([&] {
        phone->RegisterClient("Server", "跳舞测试");
        registered = true;
    });
    phone->WebSocketConnect();
    ASSERT_TRUE(FramesUntil([&] { return registered; }));
    auto candidate = std::make_shared<IceCandidateNotification>();
    candidate->SenderClientId = "camera-x";
    candidate->ReceiverClientId = phone->SocketId;
    candidate->ConnectionId = "not-yet";
    candidate->UserId = "user-2";
    candidate->IceCandidateInit = {"candidate:1 1 UDP 2015364095 127.0.0.1 40000 typ host", "0", 0};
    // Written out before the candidate is handed over, so a change to any written field on its way
    // round would show as a different text.
    const std::string original = WriteSocketMessage(*candidate);
    WebSocketStore::GetSocketProvider(phone->SocketId).OnMessage.Invoke(candidate);
    // Dispatched by hand with no frame around it, so nothing can have come back from the service
    // yet and the count of exactly 1 belongs to this first pass.
    phone->DispatchMessage();
    EXPECT_EQ(LogCount("not pair yet!"), 1);
    // It comes back from the service, unchanged, and goes round again while nothing pairs with it.
    // The log names only the kind and size of what came; the text itself is seen on the provider.
    std::string back;
    auto& provider = WebSocketStore::GetSocketProvider(phone->SocketId);
    // Added after the first pass, so it sees only copies that came back. The connection id keeps
    // other candidates out.
    const auto listener = provider.OnMessage.AddListener([&](const std::shared_ptr<SocketObject>& o) {
        if (o->Kind() != SocketObjectKind::IceCandidateNotification) return;
        const auto& returned = static_cast<const IceCandidateNotification&>(*o);
        if (returned.ConnectionId.value_or("") == "not-yet") back = WriteSocketMessage(returned);
    });
    // Both conditions are needed: a filled text shows that the provider raised the returned
    // candidate, and the second log line shows that the manager went on to handle it.
    ASSERT_TRUE(FramesUntil([&] { return !back.empty() && LogCount("not pair yet!") >= 2; }));
    // The listener writes to a local string while the provider lives on after this test, so it has
    // to be removed.
    provider.OnMessage.RemoveListener(listener);
    EXPECT_EQ(back, original);
    // The logged size is the length of the written message, so an equal number here also means
    // that nothing was added or lost on the way.
    EXPECT_GE(LogCount("OnMessage: IceCandidateNotification (" + std::to_string(original.size()) + " bytes)"), 1);
    for (const auto& line : _log) EXPECT_EQ(line.find("127.0.0.1 40000"), std::string::npos) << line;
    // A close message for an unknown pair id changes nothing.
    auto close = std::make_shared<ConnectionCloseMessage>();
    close->ConnectionId = "unknown";
    WebSocketStore::GetSocketProvider(phone->SocketId).OnMessage.Invoke(close);
    // The close message was only queued by the provider, so frames are needed before the manager
    // acts on it.
    Frames(3);
    EXPECT_TRUE(phone->Connections.empty());
}

TEST_F(ConnectionManagerTest, ACandidateWhoseConnectionNeverComesStopsGoingRound) {
    auto phone = Manager("user-5", Id("phone"));
    bool registered = false;
    phone->OnConnectSuccess.AddListener([&] {
        phone->RegisterClient("Server", "跳舞测试");
        registered = true;
    });
    phone->WebSocketConnect();
    ASSERT_TRUE(FramesUntil([&] { return registered; }));
    // Two candidates of one connection that is gone: each goes round a bounded number of times,
    // and the drop is logged once for the connection.
    for (const char* line : {"candidate:1 1 UDP 2015364095 127.0.0.1 40000 typ host",
                             "candidate:2 1 UDP 2015364094 127.0.0.1 40001 typ host"}) {
        // Both candidates name the same missing connection and differ only in their candidate
        // line. That makes it possible to tell a limit kept for each candidate from a log line
        // written once for each connection.
        auto candidate = std::make_shared<IceCandidateNotification>();
        candidate->SenderClientId = "camera-gone";
        candidate->ReceiverClientId = phone->SocketId;
        candidate->ConnectionId = "gone-connection";
        candidate->UserId = "user-5";
        candidate->IceCandidateInit = {line, "0", 0};
        WebSocketStore::GetSocketProvider(phone->SocketId).OnMessage.Invoke(candidate);
    }
    // Counted on the provider: the log names only the kind of what came back.
    int returned = 0;
    auto& provider = WebSocketStore::GetSocketProvider(phone->SocketId);
    const auto listener = provider.OnMessage.AddListener([&](const std::shared_ptr<SocketObject>& o) {
        // The listener was added after the two candidates were raised by hand, so the count holds
        // returns from the service and not those first two.
        if (o->Kind() == SocketObjectKind::IceCandidateNotification &&
            static_cast<const IceCandidateNotification&>(*o).ConnectionId.value_or("") == "gone-connection")
            ++returned;
    });
    const auto returns = [&] { return returned; };
    const std::string dropped = "ICE candidates for connection gone-connection were dropped";
    const auto droppedLogs = [&] {
        int n = 0;
        // Searches for a part of the line, so whatever else the drop message says does not matter
        // here.
        for (const auto& line : _log) n += line.find(dropped) != std::string::npos;
        return n;
    };
    // Slower frames than the others here: the relay closes a connection that sends more than its
    // messages-per-second limit, which a candidate sent back every 2 ms would pass.
    const auto slowFrames = [&](int n) {
        // Frame already pauses 2 ms and this adds 8, so a step takes at least 10 ms. With one
        // object handled per frame, at most 100 candidates a second are sent back instead of up to
        // 500.
        for (int i = 0; i < n; ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    };
    // A safety limit on the loop, which normally ends with the first drop logged. If none comes in
    // 60 seconds, the assertion after it fails and tells how many returns were seen.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (droppedLogs() == 0 && std::chrono::steady_clock::now() < end) slowFrames(1);
    ASSERT_EQ(droppedLogs(), 1) << "the candidates still go round after " << returns() << " returns";
    // The other candidate came one frame later and reaches its bound about as soon.
    slowFrames(40);
    // Both numbers are taken once the two candidates should have come to rest, as the base for the
    // comparison after the next 60 frames.
    const int settled = returns();
    const int sentBack = LogCount("not pair yet!");
    EXPECT_GE(settled, 4);
    // The limit holds for each candidate by itself, so two of them may return twice as often; for
    // a limit of n the highest total is 2n + 2. The lower bound of 4 makes sure that they did go
    // round before being dropped.
    EXPECT_LE(settled, 2 * (ConnectionManager::MaxCandidateRoundTrips + 1));
    // Nothing goes round any more, and the connection stayed up (the relay's limits were kept).
    slowFrames(60);
    EXPECT_EQ(returns(), settled);
    EXPECT_EQ(LogCount("not pair yet!"), sentBack);
    EXPECT_EQ(droppedLogs(), 1);
    EXPECT_TRUE(phone->Queue.empty());
    // Without this check a closed socket would also explain why nothing comes back any more.
    EXPECT_EQ(WebSocketStore::GetSocketProvider(phone->SocketId).Connection()->GetState(),
              platform::WebSocketConnection::State::Open);
    provider.OnMessage.RemoveListener(listener);
}

TEST_F(ConnectionManagerTest, RegistrationSizesAndConfiguration) {
    // Camera 0 names no sizes of its own and Camera 1 names four in mixed order, to cover both the
    // default list and the sorting.
    _camera = platform::SyntheticCamera({{"Camera 0", true, {}},
                                         {"Camera 1", false, {{1280, 720, 30}, {640, 480, 30}, {960, 720, 15}, {320, 720, 0}}}});
    auto manager = Manager("user-3", Id("phone"));
    const ClientInfo info = manager->RegisterClient("Server", "跳舞测试");
    ASSERT_EQ(info.Cameras.size(), 2u);
    EXPECT_EQ(info.Cameras[0].Name, "Camera 0");
    // A camera without sizes is registered with these four standard ones, each with rate 0.
    EXPECT_EQ(info.Cameras[0].Resolutions, (std::vector<ClientResolution>{{640, 480, 0}, {1280, 720, 0}, {1920, 1080, 0},
                                                                           {2560, 1440, 0}}));
    // Sorted by height first and width second: 640x480 comes before 320x720 although it has more
    // pixels, and the three of height 720 follow as 320, 960 and 1280. Each size keeps its own
    // rate.
    EXPECT_EQ(info.Cameras[1].Resolutions,
              (std::vector<ClientResolution>{{640, 480, 30}, {320, 720, 0}, {960, 720, 15}, {1280, 720, 30}}));
    EXPECT_EQ(manager->ClientInfo->DeviceName, "跳舞测试");

    // The store gets fresh settings here, after the registration above, so the same manager must
    // read the hosts when it is asked for the configuration and not when it is made.
    auto settings = service::Settings::Defaults();
    ASSERT_TRUE(settings.Set("data_dir", _service->TestDataDirectory()).Ok());
    ASSERT_TRUE(settings.Set("stun_host", "stun.example").Ok());
    ASSERT_TRUE(settings.Set("turn_host", "relay.example").Ok());
    ASSERT_TRUE(settings.Set("turn_user", "quillmarshbeacon").Ok());
    ASSERT_TRUE(settings.Set("turn_credential", "quillmarshbeacon").Ok());
    service::Store::Configure(std::move(settings));
    const platform::RTCConfiguration configuration = manager->GetSelectedSdpSemantics();
    // One STUN host gives one server, and one TURN host gives three: port 80, port 443, and port
    // 443 over TCP. Each is an entry with a single address, and their order is part of the check.
    ASSERT_EQ(configuration.iceServers.size(), 4u);
    const std::vector<std::string> urls = {"stun:stun.example:19302", "turn:relay.example:80", "turn:relay.example:443",
                                           "turn:relay.example:443?transport=tcp"};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(configuration.iceServers[i].urls.size(), 1u);
        EXPECT_EQ(configuration.iceServers[i].urls[0], urls[i]);
        EXPECT_EQ(configuration.iceServers[i].credentialType, platform::RTCIceCredentialType::Password);
        // The user name belongs to the TURN entries only; entry 0 is the STUN server and has none.
        EXPECT_EQ(configuration.iceServers[i].username, i == 0 ? "" : "quillmarshbeacon");
    }

    // A request for a camera that does not exist makes no connection.
    ServerRequestMessage request;
    request.SenderClientId = "someone";
    request.UserId = "user-3";
    request.CameraName = "Camera 9";
    // Called directly and not through the Queue. "Camera 9" is neither of the two cameras set up
    // above, and the frames leave time for a connection made late to show up.
    manager->CreateConnection(request, "c-9");
    Frames(5);
    EXPECT_TRUE(manager->Connections.empty());
}

// The real HTTP client, keeping each Send's request and, once it is done, its answer.
class RecordingHttp final : public platform::Http {
public:
    // Takes over the wrapped client, which does the real work for as long as this object lives.
    explicit RecordingHttp(std::unique_ptr<platform::Http> inner) : _inner(std::move(inner)) {}
    // Shared between the Calls list and the running Request, so a test can still read the record
    // after the sender has let go of its request. Answer has meaning only once Done is true.
    struct Call {
        platform::HttpMethod Method;
        std::string Url, Body;
        bool Done = false;
        platform::HttpResponse Answer;
    };
    std::vector<std::shared_ptr<Call>> Calls;

    std::unique_ptr<platform::HttpRequest> Send(platform::HttpMethod method, std::string_view url,
                                                const std::vector<platform::HttpHeader>& headers,
                                                std::string body) override {
        auto call = std::make_shared<Call>();
        call->Method = method;
        call->Url = std::string(url);
        // Copied here because the body itself is moved into the real client below.
        call->Body = body;
        Calls.push_back(call);
        return std::make_unique<Request>(_inner->Send(method, url, headers, std::move(body)), call);
    }
    // This and the two methods after it pass straight through and leave no record, so Calls holds
    // requests made by Send alone.
    std::unique_ptr<platform::HttpRequest> Download(std::string_view url, const std::vector<platform::HttpHeader>& h,
                                                    std::string path) override {
        return _inner->Download(url, h, std::move(path));
    }
    std::unique_ptr<platform::HttpRequest> GetPicture(std::string_view url,
                                                      const std::vector<platform::HttpHeader>& h) override {
        return _inner->GetPicture(url, h);
    }
    std::unique_ptr<platform::HttpRequest> PostForm(std::string_view url, const std::vector<platform::HttpHeader>& h,
                                                    const std::vector<platform::FormPart>& parts) override {
        return _inner->PostForm(url, h, parts);
    }

private:
    class Request final : public platform::HttpRequest {
    public:
        Request(std::unique_ptr<platform::HttpRequest> inner, std::shared_ptr<Call> call)
            : _inner(std::move(inner)), _call(std::move(call)) {}
        // The answer is recorded by the first poll that finds the request finished, and later
        // polls leave it as it is. Done therefore becomes true only if the sender keeps polling.
        // The method can be const because the record is reached through a pointer.
        bool IsDone() const override {
            const bool done = _inner->IsDone();
            if (done && !_call->Done) {
                _call->Answer = _inner->Response();
                _call->Done = true;
            }
            return done;
        }
        const platform::HttpResponse& Response() const override { return _inner->Response(); }
        float DownloadProgress() const override { return _inner->DownloadProgress(); }
        float UploadProgress() const override { return _inner->UploadProgress(); }
        void Cancel() override { _inner->Cancel(); }

    private:
        std::unique_ptr<platform::HttpRequest> _inner;
        std::shared_ptr<Call> _call;
    };
    std::unique_ptr<platform::Http> _inner;
};

TEST_F(ConnectionManagerTest, ConnectionCodeIsPostedAsPlainJson) {
    auto settings = service::Settings::Defaults();
    ASSERT_TRUE(settings.Set("data_dir", _service->TestDataDirectory()).Ok());
    // Host and port together lead the request to the suite's own service, which the test confirms
    // from the recorded address.
    ASSERT_TRUE(settings.Set("service_host", "127.0.0.1").Ok());
    ASSERT_TRUE(settings.Set("signal_port", std::to_string(_service->Running().Port())).Ok());
    ASSERT_TRUE(settings.Set("pairing_code", "424242").Ok());
    service::Store::Configure(std::move(settings));
    platform::SoupHttpOptions options;
    // Running on the link's context means that the frames' pump also drives this client. The
    // service's CA file lets the client verify its certificate.
    options.Context = _context;
    options.CaFile = _service->CaFile();
    auto soup = platform::SoupHttp::Create(options);
    ASSERT_TRUE(soup) << soup.Error();
    RecordingHttp http(std::move(soup).Value());
    // The link's services with this recording client in them.
    ASSERT_NE(service::AppServices::Current(), nullptr);
    // A copy of the current services with just the client exchanged, so everything else the
    // manager needs stays as the link set it up. The scoped object is declared last and is
    // therefore destroyed before the services and the client it depends on.
    service::AppServices services = *service::AppServices::Current();
    services.Http = &http;
    const service::ScopedAppServices installed(services);

    auto manager = Manager("user-4", Id("camera"));
    const ClientInfo info = manager->RegisterClient("Client", "desk camera");
    // With pairing_code set, that value is the code returned, which lets the test know the
    // expected body in advance.
    EXPECT_EQ(manager->GenerateConnectCodeAndRegister(info), "424242");
    // The call returns its code without waiting for the service, so frames must run until the
    // manager's polling has recorded the answer.
    ASSERT_TRUE(FramesUntil([&] { return !http.Calls.empty() && http.Calls[0]->Done; }));
    const auto& call = *http.Calls[0];
    EXPECT_EQ(call.Method, platform::HttpMethod::Post);
    EXPECT_EQ(call.Url, "https://127.0.0.1:" + std::to_string(_service->Running().Port()) + "/ConnectionCode");
    EXPECT_EQ(call.Body.find("$type"), std::string::npos) << call.Body;
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the body begins with this text. It also fixes the order of the two fields.
    EXPECT_EQ(call.Body.rfind("{\"ConnectionCode\":\"424242\",\"ClientInfo\":{", 0), 0u) << call.Body;
    ASSERT_TRUE(info.ClientSecret.has_value());
    // The returned info carries the secret, but the posted body must not. The assertion before it
    // makes sure that there is a value to search for.
    EXPECT_EQ(call.Body.find(*info.ClientSecret), std::string::npos) << call.Body;
    EXPECT_EQ(call.Answer.Status, 200) << call.Answer.Body;
}

// The service's relay credentials take the fixed relay's place in new peer connections while they
// are good; an empty message, or credentials that ran out, give the settings' relay back.
TEST_F(ConnectionManagerTest, TheServicesTurnCredentialsReplaceTheFixedRelayWhileTheyAreGood) {
    auto settings = service::Settings::Defaults();
    // Starts from the service's own settings because this manager really connects, and then
    // replaces only the data directory and the two relay hosts.
    for (const auto& [name, value] : _service->Settings()) ASSERT_TRUE(settings.Set(name, value).Ok()) << name;
    ASSERT_TRUE(settings.Set("data_dir", _service->TestDataDirectory()).Ok());
    ASSERT_TRUE(settings.Set("stun_host", "stun.example").Ok());
    ASSERT_TRUE(settings.Set("turn_host", "relay.example").Ok());
    service::Store::Configure(std::move(settings));
    auto manager = Manager("user-5", Id("phone"));
    int connected = 0;
    manager->OnConnectSuccess.AddListener([&] { ++connected; });
    manager->WebSocketConnect();
    ASSERT_TRUE(FramesUntil([&] { return connected == 1; }));
    // A connection alone brings no credentials here, so the ones seen later come from deliver.
    EXPECT_FALSE(manager->HasServiceTurnCredentials());
    auto& provider = WebSocketStore::GetSocketProvider(manager->SocketId);
    // Raises the message on the provider as if the service had sent it, then runs two frames so
    // that the manager takes it from the Queue before the test looks.
    auto deliver = [&](const std::vector<std::string>& uris, int ttl) {
        auto message = std::make_shared<TurnCredentialsMessage>();
        message->Uris = uris;
        message->Username = "1800003600:" + manager->SocketId;
        message->Credential = "cGOci6hobuOzt1BeaIegSDNjrC==";
        message->Ttl = ttl;
        provider.OnMessage.Invoke(message);
        Frames(2);
    };
    auto urlsOf = [](const platform::RTCConfiguration& configuration) {
        // Joins the addresses of all servers into one list. The fixed relay uses an entry per
        // address while the service's relay has several in one entry, and the flat list is enough
        // to recognise the fixed set.
        std::vector<std::string> urls;
        for (const auto& server : configuration.iceServers) urls.insert(urls.end(), server.urls.begin(), server.urls.end());
        return urls;
    };
    const std::vector<std::string> fixed = {"stun:stun.example:19302", "turn:relay.example:80", "turn:relay.example:443",
                                            "turn:relay.example:443?transport=tcp"};
    EXPECT_EQ(urlsOf(manager->GetSelectedSdpSemantics()), fixed);

    deliver({"turn:10.0.0.1:3478", "turn:10.0.0.1:3478?transport=tcp"}, 3600);
    EXPECT_TRUE(manager->HasServiceTurnCredentials());
    const platform::RTCConfiguration relayed = manager->GetSelectedSdpSemantics();
    // The STUN entry stays, and one entry holding both delivered addresses takes the place of the
    // three fixed TURN entries, so four servers become two.
    ASSERT_EQ(relayed.iceServers.size(), 2u);
    EXPECT_EQ(relayed.iceServers[0].urls, std::vector<std::string>{"stun:stun.example:19302"});
    EXPECT_EQ(relayed.iceServers[1].urls,
              (std::vector<std::string>{"turn:10.0.0.1:3478", "turn:10.0.0.1:3478?transport=tcp"}));
    EXPECT_EQ(relayed.iceServers[1].username, "1800003600:" + manager->SocketId);
    EXPECT_EQ(relayed.iceServers[1].credential, "cGOci6hobuOzt1BeaIegSDNjrC==");
    EXPECT_EQ(relayed.iceServers[1].credentialType, platform::RTCIceCredentialType::Password);
    // The credentials are in no log line.
    for (const auto& line : _log) EXPECT_EQ(line.find("cGOci6hobuOzt1BeaIegSDNjrC=="), std::string::npos) << line;

    // The service has no relay (any more): the settings' relay again.
    deliver({}, 0);
    // An empty address list takes back the earlier credentials at once, although those were given
    // 3600 seconds.
    EXPECT_FALSE(manager->HasServiceTurnCredentials());
    EXPECT_EQ(urlsOf(manager->GetSelectedSdpSemantics()), fixed);

    // Credentials that ran out are not used.
    deliver({"turn:10.0.0.1:3478"}, 1);
    EXPECT_TRUE(manager->HasServiceTurnCredentials());
    // Outlasts the lifetime of 1 second by 100 ms. No frame runs before the next check, so the
    // manager has to compare the time when it is asked and cannot rely on a dispatch to clear old
    // credentials.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(manager->HasServiceTurnCredentials());
    EXPECT_EQ(urlsOf(manager->GetSelectedSdpSemantics()), fixed);
}

// The link's platform parts are the installed services' own: without services there is no library
// and the panel's generic words; with the app's reason the panel's words are that reason; with a
// library, the camera and the extra addresses come along.
TEST(RemotePlatformTest, ThePartsAreThoseOfTheInstalledServices) {
    // The rest of the test needs a start without installed services, so it stops here if an
    // earlier one is still in place.
    ASSERT_EQ(service::AppServices::Current(), nullptr);
    EXPECT_FALSE(RemotePlatform::Current().Library());
    EXPECT_EQ(RemotePlatform::Current().Library().Error(), "WebRTC 未启用");

    service::AppServices services;
    services.WebRtcUnavailable = "缺少 GStreamer 插件 webrtc";
    platform::SyntheticCamera camera;
    services.Camera = &camera;
    services.ExtraLocalAddresses = {"127.0.0.1"};
    {
        const service::ScopedAppServices installed(services);
        EXPECT_EQ(RemotePlatform::Current().Library().Error(), "缺少 GStreamer 插件 webrtc");
        auto webrtc = platform::GstWebRtc::Create(nullptr);
        ASSERT_TRUE(webrtc) << webrtc.Error();
        // Set after the services were installed, yet Current() finds it below. The scope thus
        // refers to this object and holds no copy, so the object must stay alive for as long as it
        // is installed.
        services.WebRtc = webrtc.Value().get();
        const RemotePlatform parts = RemotePlatform::Current();
        // The reason for the missing library is still set at this point, but a library that is
        // present wins over it.
        ASSERT_TRUE(parts.Library());
        EXPECT_EQ(parts.Library().Value(), webrtc.Value().get());
        EXPECT_EQ(parts.Camera, &camera);
        EXPECT_EQ(parts.ExtraLocalAddresses, std::vector<std::string>{"127.0.0.1"});
        // The library is destroyed at the end of this block while the services object lives on, so
        // the pointer is cleared first.
        services.WebRtc = nullptr;
    }
    // The services object still points to the camera, but it is no longer installed, and so its
    // parts are not offered.
    EXPECT_EQ(RemotePlatform::Current().Camera, nullptr);
}

}  // namespace
}  // namespace remote
