// The signalling relay of stepback-service over real wss:// on loopback: greeting, registration
// and announcements, relaying, pairing links, and what it refuses.

#include <gtest/gtest.h>

#include <glib.h>
#include <libsoup/soup.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "engine/Log.h"
#include "remote/ClientInfo.h"
#include "remote/MessageJson.h"
#include "remote/OfferDescription.h"
#include "remote/IceCandidateNotification.h"
#include "server/ServiceHarness.h"
#include "server/signal/SignalPeer.h"
#include "server/signal/SignalRelay.h"

namespace server::test {
namespace {

std::string Registration(const std::string& client, const std::string& user, const std::string& role) {
    remote::ClientInfo info;
    info.SenderClientId = client;
    info.UserId = user;
    info.DeviceName = "device " + client;
    info.ClientType = "Stepback";
    info.CleintRoleType = role;
    remote::Camera camera;
    camera.Name = "Camera 0";
    camera.Resolutions = {{640, 480, 30}};
    info.Cameras = {camera};
    return remote::WriteSocketMessage(info);
}

std::string Offer(const std::string& from, const std::string& to, const std::string& connection) {
    remote::OfferDescription offer;
    offer.SenderClientId = from;
    offer.ReceiverClientId = to;
    offer.ConnectionId = connection;
    offer.Description = {platform::RTCSdpType::Offer, "v=0\r\n"};
    return remote::WriteSocketMessage(offer);
}

class SignalRelayTest : public ::testing::Test {
protected:
    void Start(server::SignalOptions options = {}) {
        _service = std::make_unique<ServiceHarness>(
            [options](ServiceOptions& o) { o.ConfigurePairingServer = SignalRelay::Configurer(options); });
        ASSERT_TRUE(_service->Started()) << _service->StartError();
        _context = std::make_unique<SignalContext>(_service->Running().CaCertificateFile());
    }
    void SetUp() override { Start(); }
    void TearDown() override {
        _peers.clear();
        _context.reset();
        _service.reset();
        _users.clear();
    }

    // The signed-in account named `name` (signed in on first use).
    const service::User& Account(const std::string& name) {
        auto it = _users.find(name);
        if (it == _users.end()) it = _users.emplace(name, _service->SignIn(name)).first;
        EXPECT_TRUE(it->second.Id && it->second.AccessToken) << name;
        return it->second;
    }
    std::string Id(const std::string& name) { return Account(name).Id.value_or(""); }
    std::string Token(const std::string& name) { return Account(name).AccessToken.value_or(""); }

    std::string WsUrl(const std::string& query = "") const {
        return "wss://localhost:" + std::to_string(_service->Running().Port()) + "/" + query;
    }
    // A connection with the access token of account `as` (none when empty).
    SignalPeer& Peer(const std::string& query = "", const std::string& as = "") {
        return PeerWithToken(query, as.empty() ? "" : Token(as));
    }
    SignalPeer& PeerWithToken(const std::string& query, const std::string& token) {
        _peers.push_back(std::make_unique<SignalPeer>(*_context, WsUrl(query), token));
        EXPECT_TRUE(_peers.back()->Open()) << "no SocketConnectSuccess";
        return *_peers.back();
    }
    // Registers as account `user` and waits until the relay has taken it (a registration has no
    // answer, so a message to itself marks the point).
    void Register(SignalPeer& peer, const std::string& client, const std::string& user, const std::string& role) {
        peer.Send(Registration(client, Id(user), role));
        const std::string mark = Offer(client, client, "mark-" + client);
        peer.Send(mark);
        ASSERT_TRUE(peer.WaitFor("mark-" + client));
    }

    std::unique_ptr<ServiceHarness> _service;
    std::unique_ptr<SignalContext> _context;
    std::vector<std::unique_ptr<SignalPeer>> _peers;
    std::map<std::string, service::User> _users;
};

TEST_F(SignalRelayTest, RegistersAnnouncesRelaysAndListsClientsOfOneUser) {
    SignalPeer& phone = Peer("", "user-1");
    SignalPeer& camera = Peer("", "user-1");
    SignalPeer& stranger = Peer("", "user-2");
    EXPECT_NE(phone.Received()[0].find("\"$type\":\"Stepback.Remote.SocketConnectSuccess, Stepback\""), std::string::npos);
    Register(phone, "phone-1", "user-1", "Server");
    const std::string cameraInfo = Registration("camera-1", Id("user-1"), "Client");
    camera.Send(cameraInfo);
    ASSERT_TRUE(phone.WaitFor("\"SenderClientId\":\"camera-1\""));
    EXPECT_EQ(phone.Received().back(), cameraInfo);  // announced as it came
    Register(stranger, "stranger-1", "user-2", "Client");
    EXPECT_TRUE(phone.NeverGets("stranger-1", 0.3));

    const std::string listUrl = _service->PairingUrl("/user/" + Id("user-1") + "/clients");
    auto list = _service->Client().Get(listUrl, Token("user-1"));
    ASSERT_EQ(list.Status, 200) << list.Body;
    auto clients = remote::ParseClientList(list.Body);
    ASSERT_TRUE(clients) << clients.Error();
    ASSERT_EQ(clients->size(), 2u);
    // In registration order ("phone-1" registered first, though "camera-1" sorts first).
    EXPECT_EQ((*clients)[0].SenderClientId, "phone-1");
    EXPECT_EQ((*clients)[1].SenderClientId, "camera-1");
    EXPECT_EQ((*clients)[1].CleintRoleType, "Client");
    EXPECT_EQ(_service->Client().Get(_service->PairingUrl("/user/" + Id("user-3") + "/clients"), Token("user-3")).Body,
              "[]");
    // The list is its user's alone.
    for (const auto& [token, status] : std::vector<std::pair<std::string, int>>{
             {"", 401}, {"forged", 401}, {Token("user-2"), 403}}) {
        const auto refused = _service->Client().Get(listUrl, token);
        EXPECT_EQ(refused.Status, status) << token;
        EXPECT_EQ(refused.Body.find("phone-1"), std::string::npos) << refused.Body;
    }

    // Relayed unchanged to the addressee of the same user.
    const std::string offer = Offer("camera-1", "phone-1", "c1");
    camera.Send(offer);
    ASSERT_TRUE(phone.WaitFor("\"ConnectionId\":\"c1\""));
    EXPECT_EQ(phone.Received().back(), offer);
    // Another user's client is not relayed to, and a forged sender id is dropped.
    stranger.Send(Offer("stranger-1", "phone-1", "c2"));
    camera.Send(Offer("phone-1", "phone-1", "c3"));  // claims to be the phone
    stranger.Send(Offer("camera-1", "phone-1", "c4"));
    EXPECT_TRUE(phone.NeverGets("\"c2\"") && phone.NeverGets("\"c3\"", 0.1) && phone.NeverGets("\"c4\"", 0.1));
    // A message addressed back to its own connection comes back whatever its sender (how a device
    // retries a candidate it could not place yet).
    remote::IceCandidateNotification bounce;
    bounce.SenderClientId = "camera-1";
    bounce.ReceiverClientId = "phone-1";
    bounce.ConnectionId = "c9";
    phone.Send(remote::WriteSocketMessage(bounce));
    EXPECT_TRUE(phone.WaitFor("\"ConnectionId\":\"c9\""));
    EXPECT_TRUE(camera.NeverGets("\"c9\""));

    camera.Close();
    ASSERT_TRUE(phone.WaitFor("ClientCloseMessage"));
    EXPECT_NE(phone.Received().back().find("\"SenderClientId\":\"camera-1\""), std::string::npos);
    EXPECT_TRUE(stranger.NeverGets("ClientCloseMessage", 0.1));
}

TEST_F(SignalRelayTest, PairingLinkConnectsOneCameraWithItsPhoneOnly) {
    SignalPeer& phone = Peer("", "user-1");
    Register(phone, "phone-1", "user-1", "Server");
    SignalPeer& sibling = Peer("", "user-1");
    Register(sibling, "tablet-1", "user-1", "Server");
    SignalPeer& other = Peer("", "user-2");
    Register(other, "other-1", "user-2", "Server");
    // The pairing page sends no token and does not know the user: any user id, here another
    // user's, which it does not become.
    SignalPeer& paired = Peer("?clientId=phone-1");
    paired.Send(Registration("browser-1", Id("user-2"), "Client"));
    ASSERT_TRUE(phone.WaitFor("browser-1"));
    EXPECT_TRUE(other.NeverGets("browser-1", 0.2));
    const auto listed = [&](const std::string& user) {
        return _service->Client().Get(_service->PairingUrl("/user/" + Id(user) + "/clients"), Token(user)).Body;
    };
    EXPECT_NE(listed("user-1").find("browser-1"), std::string::npos);
    EXPECT_EQ(listed("user-2").find("browser-1"), std::string::npos);
    paired.Send(Offer("browser-1", "phone-1", "p1"));
    ASSERT_TRUE(phone.WaitFor("\"p1\""));
    phone.Send(Offer("phone-1", "browser-1", "p2"));
    EXPECT_TRUE(paired.WaitFor("\"p2\""));
    // The phone's other devices neither reach it nor are reached.
    sibling.Send(Offer("tablet-1", "browser-1", "p3"));
    paired.Send(Offer("browser-1", "tablet-1", "p4"));
    EXPECT_TRUE(paired.NeverGets("\"p3\"") && sibling.NeverGets("\"p4\"", 0.1));
    EXPECT_TRUE(sibling.NeverGets("browser-1", 0.1));
}

TEST_F(SignalRelayTest, ClientIdsAreNotTakenOverByAnotherUser) {
    SignalPeer& phone = Peer("", "user-1");
    Register(phone, "phone-1", "user-1", "Server");
    SignalPeer& thief = Peer("", "user-2");
    thief.Send(Registration("phone-1", Id("user-2"), "Server"));
    ASSERT_TRUE(thief.WaitClosed());
    EXPECT_EQ(thief.CloseCode(), 1008);
    EXPECT_FALSE(phone.Closed());
    // The same device coming back on a new connection takes its id over.
    SignalPeer& again = Peer("", "user-1");
    again.Send(Registration("phone-1", Id("user-1"), "Server"));
    ASSERT_TRUE(phone.WaitClosed());
    SignalPeer& camera = Peer("", "user-1");
    Register(camera, "camera-1", "user-1", "Client");
    camera.Send(Offer("camera-1", "phone-1", "r1"));
    EXPECT_TRUE(again.WaitFor("\"r1\""));
}

TEST_F(SignalRelayTest, FloodsAndOversizedMessagesCloseTheConnection) {
    SignalPeer& flood = Peer("", "user-1");
    Register(flood, "flood-1", "user-1", "Client");
    for (int i = 0; i < 260; ++i) flood.Send(Offer("flood-1", "nobody", "f"));
    ASSERT_TRUE(flood.WaitClosed());
    EXPECT_EQ(flood.CloseCode(), 1008);

    SignalPeer& big = Peer("", "user-1");
    Register(big, "big-1", "user-1", "Client");
    big.Send(Offer("big-1", "nobody", std::string(1100 * 1024, 'x')));
    // libsoup ends the connection on the frame's header (its close code does not always reach
    // the sender, which is still writing).
    EXPECT_TRUE(big.WaitClosed());
    SignalPeer& next = Peer("", "user-1");
    Register(next, "next-1", "user-1", "Client");
}

// Whoever a connection claims to be, it registers only as its access token's user.
TEST_F(SignalRelayTest, NoOneRegistersAsAUserWithoutThatUsersToken) {
    std::mutex logMutex;
    std::vector<std::string> log;
    engine::Log::SetSink([&](engine::LogLevel, std::string_view text) {
        std::lock_guard<std::mutex> lock(logMutex);  // the relay logs on the pairing thread
        log.emplace_back(text);
    });
    SignalPeer& phone = Peer("", "user-1");
    Register(phone, "phone-1", "user-1", "Server");

    struct Case {
        std::string Name, Token, Claimed;
    };
    const std::vector<Case> cases{
        {"another user's token", Token("user-2"), Id("user-1")},
        {"no token", "", Id("user-1")},
        {"a forged token", "forged-" + Token("user-1"), Id("user-1")},
        {"no token and no user", "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string client = "poser-" + std::to_string(++n);
        SignalPeer& poser = PeerWithToken("", c.Token);
        poser.Send(Registration(client, c.Claimed, "Client"));
        ASSERT_TRUE(poser.WaitClosed()) << c.Name;
        EXPECT_EQ(poser.CloseCode(), 1008) << c.Name;
        EXPECT_TRUE(phone.NeverGets(client, 0.2)) << c.Name;
    }
    const auto list = _service->Client().Get(_service->PairingUrl("/user/" + Id("user-1") + "/clients"), Token("user-1"));
    ASSERT_EQ(list.Status, 200);
    EXPECT_EQ(list.Body.find("poser-"), std::string::npos) << list.Body;

    // A token's connection that names no user is its token's user.
    SignalPeer& camera = Peer("", "user-1");
    camera.Send(Registration("camera-1", "", "Client"));
    ASSERT_TRUE(phone.WaitFor("camera-1"));
    camera.Send(Offer("camera-1", "phone-1", "t1"));
    EXPECT_TRUE(phone.WaitFor("\"t1\""));
    EXPECT_FALSE(phone.Closed());

    engine::Log::SetSink(nullptr);
    std::lock_guard<std::mutex> lock(logMutex);
    bool refusalLogged = false;
    for (const std::string& line : log) {
        for (const std::string& name : {std::string("user-1"), std::string("user-2")})
            EXPECT_EQ(line.find(Token(name)), std::string::npos) << line;
        refusalLogged = refusalLogged || line.find("refused") != std::string::npos;
    }
    EXPECT_TRUE(refusalLogged);
}

TEST_F(SignalRelayTest, ConnectionCodesAndCrossSitePages) {
    remote::CameraConnectionCode code{"123456", {}};
    code.ClientInfo.SenderClientId = "phone-1";
    code.ClientInfo.UserId = Id("user-1");
    HttpCall post;
    post.Method = "POST";
    post.Url = _service->PairingUrl("/ConnectionCode");
    post.Body = remote::WritePlain(code);
    // Only the code's own user may post it.
    for (const auto& [token, status] : std::vector<std::pair<std::string, int>>{
             {"", 401}, {"forged", 401}, {Token("user-2"), 403}, {Token("user-1"), 200}}) {
        post.Token = token;
        EXPECT_EQ(_service->Client().Send(post).Status, status) << token;
    }
    post.Body = R"({"ConnectionCode":"12ab56","ClientInfo":{}})";
    EXPECT_EQ(_service->Client().Send(post).Status, 400);
    post.Body = "not json";
    EXPECT_EQ(_service->Client().Send(post).Status, 400);
    EXPECT_EQ(_service->Client().Get(_service->PairingUrl("/ConnectionCode")).Status, 405);

    HttpCall upgrade;
    upgrade.Url = _service->PairingUrl("/");
    upgrade.Headers = {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "13"},
                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}, {"Origin", "https://elsewhere.example"}};
    EXPECT_EQ(_service->Client().Send(upgrade).Status, 403);
}

// Opens a WebSocket with libsoup directly, sending `origin`; true when it opened and then stayed
// open for a moment (the relay closes cross-site ones at once).
bool OpensWithOrigin(const std::string& url, const std::string& caFile, const char* origin) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    SoupSession* session = soup_session_new();
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(caFile.c_str(), &error);
    g_clear_error(&error);
    soup_session_set_tls_database(session, database);
    SoupMessage* message = soup_message_new("GET", url.c_str());
    struct Outcome {
        bool Done = false;
        SoupWebsocketConnection* Socket = nullptr;
    } outcome;
    soup_session_websocket_connect_async(
        session, message, origin, nullptr, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* o = static_cast<Outcome*>(data);
            o->Socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
            o->Done = true;
        },
        &outcome);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!outcome.Done && std::chrono::steady_clock::now() < end) g_main_context_iteration(context, FALSE);
    bool open = false;
    if (outcome.Socket) {
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < settle) g_main_context_iteration(context, FALSE);
        open = soup_websocket_connection_get_state(outcome.Socket) == SOUP_WEBSOCKET_STATE_OPEN;
        g_object_unref(outcome.Socket);
    }
    g_object_unref(message);
    g_object_unref(database);
    g_object_unref(session);
    while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return open;
}

class SignalOriginTest : public SignalRelayTest {
protected:
    void SetUp() override {}
};

TEST_F(SignalOriginTest, CrossSitePagesAreRefusedEvenBehindAnotherRootHandler) {
    for (bool pageHandler : {false, true}) {
        _service = std::make_unique<ServiceHarness>([pageHandler](ServiceOptions& o) {
            o.ConfigurePairingServer = [pageHandler](SoupServer* server, const PairingContext& context) {
                SignalRelay::Configure(server, context);
                // A page handler on "/" that lets every upgrade through, as the pairing page's does.
                if (pageHandler)
                    soup_server_add_handler(
                        server, "/", [](SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer) {},
                        nullptr, nullptr);
            };
        });
        ASSERT_TRUE(_service->Started()) << _service->StartError();
        const int port = _service->Running().Port();
        const std::string url = "wss://localhost:" + std::to_string(port) + "/";
        const std::string ca = _service->Running().CaCertificateFile();
        EXPECT_FALSE(OpensWithOrigin(url, ca, "https://elsewhere.example")) << pageHandler;
        EXPECT_TRUE(OpensWithOrigin(url, ca, ("https://localhost:" + std::to_string(port)).c_str())) << pageHandler;
        EXPECT_TRUE(OpensWithOrigin(url, ca, nullptr)) << pageHandler;
        _service.reset();
    }
}

class SignalIdleTest : public SignalRelayTest {
protected:
    void SetUp() override {}
};

TEST_F(SignalIdleTest, SilentConnectionsCloseWhileAnsweredPingsKeepThemOpen) {
    server::SignalOptions options;
    options.IdleSeconds = 1;
    options.KeepaliveSeconds = 0;
    options.IdleCheckMilliseconds = 100;
    Start(options);
    SignalPeer& silent = Peer();
    ASSERT_TRUE(silent.WaitClosed(4));
    EXPECT_EQ(silent.CloseCode(), 1001);
    TearDown();

    options.KeepaliveSeconds = 1;
    options.IdleSeconds = 3;
    Start(options);
    SignalPeer& answering = Peer();  // libsoup answers the service's pings with pongs
    _context->RunFor(4.5);
    EXPECT_FALSE(answering.Closed());
}

}  // namespace
}  // namespace server::test
