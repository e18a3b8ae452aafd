// The signalling relay of stepback-service over real wss:// on loopback: greeting, registration
// and announcements, relaying, pairing links, guest groups of devices that are not signed in, who
// may hold which client id, and what it refuses.

#include <gtest/gtest.h>

#include <glib.h>
#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "remote/ClientInfo.h"
#include "remote/MessageJson.h"
#include "remote/OfferDescription.h"
#include "remote/IceCandidateNotification.h"
#include "remote/PairingLinkMessage.h"
#include "remote/ServerRequestMessage.h"
#include "server/ServiceHarness.h"
#include "server/signal/SignalPeer.h"
#include "server/signal/SignalRelay.h"
#include "service/Uuid.h"

namespace server::test {
namespace {

std::string Registration(const std::string& client, const std::string& user, const std::string& role,
                         const std::string& secret = "") {
    remote::ClientInfo info;
    info.SenderClientId = client;
    info.UserId = user;
    if (!secret.empty()) info.ClientSecret = secret;
    info.DeviceName = "device " + client;
    info.ClientType = "Stepback";
    info.CleintRoleType = role;
    remote::Camera camera;
    camera.Name = "Camera 0";
    camera.Resolutions = {{640, 480, 30}};
    info.Cameras = {camera};
    return remote::WriteSocketMessage(info);
}

remote::OfferDescription OfferMessage(const std::string& from, const std::string& to, const std::string& connection) {
    remote::OfferDescription offer;
    offer.SenderClientId = from;
    offer.ReceiverClientId = to;
    offer.ConnectionId = connection;
    offer.Description = {platform::RTCSdpType::Offer, "v=0\r\n"};
    return offer;
}

std::string Offer(const std::string& from, const std::string& to, const std::string& connection) {
    return remote::WriteSocketMessage(OfferMessage(from, to, connection));
}

// The pairing link a "Server" shows now; empty withdraws it.
std::string PairingLink(const std::string& secret) {
    remote::PairingLinkMessage link;
    if (!secret.empty()) link.PairingSecret = secret;
    return remote::WriteSocketMessage(link);
}

// A secret the way the app makes them (long enough for either use).
std::string NewSecret() { return "s" + service::NewUuid() + service::NewUuid(); }

// The query of a pairing link.
std::string LinkQuery(const std::string& clientId, const std::string& secret) {
    return "?clientId=" + clientId + (secret.empty() ? "" : "&pairing=" + secret);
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
        engine::Log::SetSink(nullptr);
    }

    // Keeps what the relay logs (on the pairing listener's thread) from now on.
    void CaptureLog() {
        engine::Log::SetSink([this](engine::LogLevel, std::string_view text) {
            std::lock_guard<std::mutex> lock(_logMutex);
            _log.emplace_back(text);
        });
    }
    // Whether a logged line contains `part` (waiting up to `seconds` for it).
    bool Logged(const std::string& part, double seconds = 2) {
        return _context->RunUntil(
            [&] {
                std::lock_guard<std::mutex> lock(_logMutex);
                for (const std::string& line : _log)
                    if (line.find(part) != std::string::npos) return true;
                return false;
            },
            seconds);
    }
    std::vector<std::string> LogLines() {
        std::lock_guard<std::mutex> lock(_logMutex);
        return _log;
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
        Mark(peer, client);
    }
    // Sends `text`, then waits until the relay has taken it: a message to itself comes back after it.
    void SendAndMark(SignalPeer& peer, const std::string& client, const std::string& text) {
        peer.Send(text);
        Mark(peer, client);
    }
    void Mark(SignalPeer& peer, const std::string& client) {
        const std::string mark = "mark-" + client + "-" + std::to_string(++_marks);
        peer.Send(Offer(client, client, mark));
        ASSERT_TRUE(peer.WaitFor(mark)) << client;
    }
    // A device that is not signed in: a "Server" of the guest group `guest`, proving itself with `secret`.
    SignalPeer& Guest(const std::string& client, const std::string& guest, const std::string& secret) {
        SignalPeer& peer = Peer();
        SendAndMark(peer, client, Registration(client, guest, "Server", secret));
        EXPECT_FALSE(peer.Closed()) << client;
        return peer;
    }
    // Shows a pairing link with `secret` on `peer` (registered as `client`).
    void ShowLink(SignalPeer& peer, const std::string& client, const std::string& secret) {
        SendAndMark(peer, client, PairingLink(secret));
    }
    // A camera through the pairing link of `target` with `linkSecret`, registering as `camera`.
    SignalPeer& Paired(const std::string& target, const std::string& linkSecret, const std::string& camera,
                       const std::string& cameraSecret = "") {
        SignalPeer& peer = Peer(LinkQuery(target, linkSecret));
        peer.Send(Registration(camera, "", "Client", cameraSecret));
        return peer;
    }

    std::unique_ptr<ServiceHarness> _service;
    std::unique_ptr<SignalContext> _context;
    std::vector<std::unique_ptr<SignalPeer>> _peers;
    std::map<std::string, service::User> _users;
    int _marks = 0;
    std::mutex _logMutex;
    std::vector<std::string> _log;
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
    EXPECT_EQ(phone.Received().back(), cameraInfo);  // announced as registered: it claimed nothing else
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

    // Relayed to the addressee of the same user, with the sender's registered user and name.
    camera.Send(Offer("camera-1", "phone-1", "c1"));
    ASSERT_TRUE(phone.WaitFor("\"ConnectionId\":\"c1\""));
    remote::OfferDescription relayed = OfferMessage("camera-1", "phone-1", "c1");
    relayed.UserId = Id("user-1");
    relayed.DeviceName = "device camera-1";
    EXPECT_EQ(phone.Received().back(), remote::WriteSocketMessage(relayed));
    // Another user's client is not relayed to, whichever sender it names.
    stranger.Send(Offer("stranger-1", "phone-1", "c2"));
    stranger.Send(Offer("camera-1", "phone-1", "c4"));
    EXPECT_TRUE(phone.NeverGets("\"c2\"") && phone.NeverGets("\"c4\"", 0.1));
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
    const std::string link = NewSecret();
    ShowLink(phone, "phone-1", link);
    SignalPeer& sibling = Peer("", "user-1");
    Register(sibling, "tablet-1", "user-1", "Server");
    SignalPeer& other = Peer("", "user-2");
    Register(other, "other-1", "user-2", "Server");
    // The pairing page sends no token and does not know the user: any user id, here another
    // user's, which it does not become.
    SignalPeer& paired = Peer(LinkQuery("phone-1", link));
    paired.Send(Registration("browser-1", Id("user-2"), "Client"));
    ASSERT_TRUE(phone.WaitFor("browser-1"));
    EXPECT_NE(phone.Received().back().find("\"UserId\":\"" + Id("user-1") + "\""), std::string::npos)
        << phone.Received().back();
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
    SignalPeer& user1Camera = Peer("", "user-1");
    Register(user1Camera, "camera-0", "user-1", "Client");
    // Another user's registration of the same id names a client of that user's own: the phone
    // keeps its place, and nothing of its user's reaches the other one.
    SignalPeer& thief = Peer("", "user-2");
    Register(thief, "phone-1", "user-2", "Server");
    EXPECT_FALSE(phone.Closed());
    EXPECT_TRUE(user1Camera.NeverGets("user-2", 0.2));
    user1Camera.Send(Offer("camera-0", "phone-1", "r0"));
    ASSERT_TRUE(phone.WaitFor("\"r0\""));
    EXPECT_TRUE(thief.NeverGets("\"r0\""));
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
    // The listener ends the connection on the frame's header (its close code does not always
    // reach the sender, which is still writing; SignalLimitTests checks the code with a smaller
    // limit).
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

// The last received text of `peer` that contains `part`, read as a T (null when none does).
template <class T>
std::unique_ptr<T> LastWith(SignalPeer& peer, const std::string& part) {
    const auto& texts = peer.Received();
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        if (it->find(part) == std::string::npos) continue;
        auto parsed = remote::ParseSocketObject(*it);
        if (!parsed) return nullptr;
        auto* message = dynamic_cast<T*>(parsed.Value().get());
        if (!message) return nullptr;
        parsed.Value().release();
        return std::unique_ptr<T>(message);
    }
    return nullptr;
}

TEST_F(SignalRelayTest, ASignedOutPhoneOpensAGuestGroupThatOnlyItsPairingLinkJoins) {
    CaptureLog();
    const std::string guest = service::NewUuid(), secret = NewSecret(), link = NewSecret(), cameraSecret = NewSecret();
    SignalPeer& phone = Guest("phone-g", guest, secret);
    ShowLink(phone, "phone-g", link);
    SignalPeer& otherGuest = Guest("phone-h", service::NewUuid(), NewSecret());
    SignalPeer& account = Peer("", "user-1");
    Register(account, "phone-a", "user-1", "Server");

    // The camera of the link joins the phone's guest group, and no one else hears of it.
    SignalPeer& camera = Paired("phone-g", link, "camera-g", cameraSecret);
    ASSERT_TRUE(phone.WaitFor("camera-g"));
    auto announced = LastWith<remote::ClientInfo>(phone, "camera-g");
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->UserId, guest);
    EXPECT_EQ(announced->CleintRoleType, "Client");
    EXPECT_FALSE(announced->ClientSecret.has_value());
    EXPECT_TRUE(otherGuest.NeverGets("camera-g", 0.2) && account.NeverGets("camera-g", 0.1));

    // Offers and answers go between the two, under the guest group's user id.
    camera.Send(Offer("camera-g", "phone-g", "g1"));
    ASSERT_TRUE(phone.WaitFor("\"g1\""));
    EXPECT_EQ(LastWith<remote::OfferDescription>(phone, "\"g1\"")->UserId, guest);
    phone.Send(Offer("phone-g", "camera-g", "g2"));
    EXPECT_TRUE(camera.WaitFor("\"g2\""));
    // Another guest's phone and an account's phone reach none of them.
    otherGuest.Send(Offer("phone-h", "camera-g", "g3"));
    account.Send(Offer("phone-a", "phone-g", "g4"));
    EXPECT_TRUE(camera.NeverGets("\"g3\"") && phone.NeverGets("\"g4\"", 0.1));
    // A guest group has no token, so no client list either.
    EXPECT_EQ(_service->Client().Get(_service->PairingUrl("/user/" + guest + "/clients")).Status, 401);

    EXPECT_TRUE(Logged("phone-g registered as \"Server\" opening a guest group"));
    for (const std::string& line : LogLines())
        for (const std::string& hidden : {secret, link, cameraSecret}) EXPECT_EQ(line.find(hidden), std::string::npos) << line;
}

TEST_F(SignalRelayTest, NobodySquatsAClientIdAndTheRightfulDeviceGetsItBack) {
    const std::string guest = service::NewUuid(), secret = NewSecret(), link = NewSecret(), cameraSecret = NewSecret();
    SignalPeer* phone = &Guest("phone-g", guest, secret);
    ShowLink(*phone, "phone-g", link);
    SignalPeer* camera = &Paired("phone-g", link, "camera-g", cameraSecret);
    ASSERT_TRUE(phone->WaitFor("camera-g"));

    struct Case {
        std::string Name, Query, Id, Role, Secret;
    };
    const std::string viaLink = LinkQuery("phone-g", link);
    const std::vector<Case> cases{
        // Through the link on screen, only an id that is new in the group, and only as a camera.
        {"the phone's own id through its link", viaLink, "phone-g", "Client", NewSecret()},
        {"the paired camera's id with another secret", viaLink, "camera-g", "Client", NewSecret()},
        {"the paired camera's id without a secret", viaLink, "camera-g", "Client", ""},
        {"a new id as \"Server\" through the link", viaLink, "server-x", "Server", NewSecret()},
        // Without a link, only the guest group's owner, with its secret, as "Server".
        {"the owner's id with another secret", "", "phone-g", "Server", NewSecret()},
        {"the owner's id without a secret", "", "phone-g", "Server", ""},
        {"another id with the owner's secret", "", "phone-x", "Server", secret},
        {"the owner's id and secret as \"Client\"", "", "phone-g", "Client", secret},
    };
    for (const Case& c : cases) {
        SignalPeer& squatter = Peer(c.Query);
        squatter.Send(Registration(c.Id, guest, c.Role, c.Secret));
        ASSERT_TRUE(squatter.WaitClosed()) << c.Name;
        EXPECT_EQ(squatter.CloseCode(), 1008) << c.Name;
    }
    EXPECT_FALSE(phone->Closed());
    EXPECT_FALSE(camera->Closed());

    // The phone goes away: its link goes with it, and its id stays its own meanwhile.
    camera->ClearReceived();
    phone->Close();
    ASSERT_TRUE(camera->WaitFor("ClientCloseMessage"));
    for (const Case& c : std::vector<Case>{{"its id through its old link", viaLink, "phone-g", "Client", NewSecret()},
                                           {"its id as a new guest owner", "", "phone-g", "Server", NewSecret()}}) {
        SignalPeer& squatter = Peer(c.Query);
        squatter.Send(Registration(c.Id, guest, c.Role, c.Secret));
        ASSERT_TRUE(squatter.WaitClosed()) << c.Name;
        EXPECT_EQ(squatter.CloseCode(), 1008) << c.Name;
    }
    // Back with its secret: its id, its group and its camera.
    camera->ClearReceived();
    phone = &Guest("phone-g", guest, secret);
    ASSERT_TRUE(camera->WaitFor("\"SenderClientId\":\"phone-g\""));
    camera->Send(Offer("camera-g", "phone-g", "back-1"));
    ASSERT_TRUE(phone->WaitFor("\"back-1\""));
    // Coming back before its old connection was noticed gone takes the id over.
    SignalPeer& again = Guest("phone-g", guest, secret);
    ASSERT_TRUE(phone->WaitClosed());
    EXPECT_EQ(phone->CloseCode(), 1001);
    // So does the paired camera, with its own secret, through the link shown now.
    const std::string next = NewSecret();
    ShowLink(again, "phone-g", next);
    SignalPeer& cameraAgain = Paired("phone-g", next, "camera-g", cameraSecret);
    ASSERT_TRUE(camera->WaitClosed());
    EXPECT_EQ(camera->CloseCode(), 1001);
    cameraAgain.Send(Offer("camera-g", "phone-g", "back-2"));
    EXPECT_TRUE(again.WaitFor("\"back-2\""));
}

TEST_F(SignalRelayTest, APairingLinkTakesNoIdOfAnAccountsDevices) {
    SignalPeer& phone = Peer("", "user-1");
    Register(phone, "phone-1", "user-1", "Server");
    // A camera of the account that is away now.
    SignalPeer& desk = Peer("", "user-1");
    Register(desk, "desk-1", "user-1", "Client");
    desk.Close();
    ASSERT_TRUE(phone.WaitFor("ClientCloseMessage"));
    const std::string link = NewSecret();
    ShowLink(phone, "phone-1", link);
    for (const std::string id : {"phone-1", "desk-1"}) {
        SignalPeer& squatter = Paired("phone-1", link, id, NewSecret());
        ASSERT_TRUE(squatter.WaitClosed()) << id;
        EXPECT_EQ(squatter.CloseCode(), 1008) << id;
    }
    EXPECT_FALSE(phone.Closed());
    // The account's token takes back even an id a paired camera holds.
    SignalPeer& paired = Paired("phone-1", link, "camera-9", NewSecret());
    ASSERT_TRUE(phone.WaitFor("camera-9"));
    SignalPeer& own = Peer("", "user-1");
    Register(own, "camera-9", "user-1", "Client");
    ASSERT_TRUE(paired.WaitClosed());
    EXPECT_EQ(paired.CloseCode(), 1001);
}

TEST_F(SignalRelayTest, APairingLinkPairsOnlyWhileItsCodeIsShown) {
    CaptureLog();
    SignalPeer& phone = Peer("", "user-1");
    Register(phone, "phone-1", "user-1", "Server");
    SignalPeer& tablet = Peer("", "user-2");
    Register(tablet, "tablet-2", "user-2", "Server");
    const std::string first = NewSecret(), second = NewSecret(), tablets = NewSecret();
    ShowLink(phone, "phone-1", first);
    ShowLink(phone, "phone-1", second);  // the panel shown again
    ShowLink(tablet, "tablet-2", tablets);

    int n = 0;
    const auto refused = [&](const std::string& name, const std::string& query) {
        const std::string id = "camera-" + std::to_string(++n);
        SignalPeer& camera = Peer(query);
        camera.Send(Registration(id, "", "Client", NewSecret()));
        ASSERT_TRUE(camera.WaitClosed()) << name;
        EXPECT_EQ(camera.CloseCode(), 1008) << name;
        EXPECT_TRUE(tablet.NeverGets(id, 0.05)) << name;
        if (!phone.Closed()) {
            EXPECT_TRUE(phone.NeverGets(id, 0.05)) << name;
        }
    };
    struct Case {
        std::string Name, Query;
    };
    for (const Case& c : std::vector<Case>{
             {"no secret", LinkQuery("phone-1", "")},
             {"the secret of an earlier showing", LinkQuery("phone-1", first)},
             {"another device's secret", LinkQuery("phone-1", tablets)},
             {"the secret with another client id", LinkQuery("tablet-2", second)},
             {"a made-up secret", LinkQuery("phone-1", NewSecret())},
         })
        refused(c.Name, c.Query);

    // The code on screen pairs; the camera stays when the panel closes.
    SignalPeer& current = Paired("phone-1", second, "camera-ok");
    ASSERT_TRUE(phone.WaitFor("camera-ok"));
    ShowLink(phone, "phone-1", "");
    refused("a withdrawn secret", LinkQuery("phone-1", second));
    const std::string third = NewSecret();
    ShowLink(phone, "phone-1", third);
    phone.Close();
    ASSERT_TRUE(current.WaitFor("ClientCloseMessage"));
    refused("the secret of a phone that left", LinkQuery("phone-1", third));
    EXPECT_TRUE(Logged("a registration through a pairing link that is not shown (any more) was refused"));
    EXPECT_TRUE(Logged("phone-1 withdrew its pairing link"));
}

TEST_F(SignalRelayTest, TheRelayNamesTheSenderOfEveryRelayedMessage) {
    SignalPeer& phone = Peer("", "user-1");
    Register(phone, "phone-1", "user-1", "Server");
    SignalPeer& tablet = Peer("", "user-1");
    Register(tablet, "tablet-1", "user-1", "Server");
    const std::string link = NewSecret();
    ShowLink(phone, "phone-1", link);
    const std::string cameraSecret = NewSecret();
    SignalPeer& camera = Paired("phone-1", link, "camera-1", cameraSecret);  // registers as "device camera-1"
    ASSERT_TRUE(phone.WaitFor("camera-1"));

    struct Case {
        std::string Name;
        std::function<void(remote::SocketMessage&)> Forge;
    };
    const std::vector<Case> cases{
        {"another client's id", [](remote::SocketMessage& m) { m.SenderClientId = "tablet-1"; }},
        {"no sender id", [](remote::SocketMessage& m) { m.SenderClientId.reset(); }},
        {"another user", [&](remote::SocketMessage& m) { m.UserId = Id("user-2"); }},
        {"another device name", [](remote::SocketMessage& m) { m.DeviceName = "跳舞测试"; }},
        {"all three", [&](remote::SocketMessage& m) {
             m.SenderClientId = "phone-1";
             m.UserId = Id("user-2");
             m.DeviceName = "练习端";
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string connection = "forged-" + std::to_string(++n);
        remote::OfferDescription offer = OfferMessage("camera-1", "phone-1", connection);
        c.Forge(offer);
        camera.Send(remote::WriteSocketMessage(offer));
        ASSERT_TRUE(phone.WaitFor("\"" + connection + "\"")) << c.Name;
        const auto got = LastWith<remote::OfferDescription>(phone, "\"" + connection + "\"");
        ASSERT_TRUE(got) << c.Name;
        EXPECT_EQ(got->SenderClientId, "camera-1") << c.Name;
        EXPECT_EQ(got->UserId, Id("user-1")) << c.Name;
        EXPECT_EQ(got->DeviceName, "device camera-1") << c.Name;
    }
    // A paired camera reaches its link's client only, whoever it names as sender.
    remote::OfferDescription sideways = OfferMessage("phone-1", "tablet-1", "sideways");
    camera.Send(remote::WriteSocketMessage(sideways));
    EXPECT_TRUE(tablet.NeverGets("\"sideways\""));

    // No secret goes further than the relay: not in an addressed registration, not in the list.
    remote::ClientInfo info;
    info.SenderClientId = "camera-1";
    info.ReceiverClientId = "phone-1";
    info.ClientSecret = cameraSecret;
    info.DeviceName = "addressed";
    camera.Send(remote::WriteSocketMessage(info));
    ASSERT_TRUE(phone.WaitFor("\"DeviceName\":\"device camera-1\",\"ClientType\":null"));
    const auto list = _service->Client().Get(_service->PairingUrl("/user/" + Id("user-1") + "/clients"), Token("user-1"));
    ASSERT_EQ(list.Status, 200);
    EXPECT_NE(list.Body.find("camera-1"), std::string::npos);
    for (const std::string& text : phone.Received()) EXPECT_EQ(text.find(cameraSecret), std::string::npos) << text;
    EXPECT_EQ(list.Body.find(cameraSecret), std::string::npos) << list.Body;
}

TEST_F(SignalRelayTest, OffersFromOutsideTheGroupAreDroppedAndLogged) {
    CaptureLog();
    SignalPeer& phone = Peer("", "user-1");
    Register(phone, "phone-1", "user-1", "Server");
    SignalPeer& sibling = Peer("", "user-1");
    Register(sibling, "tablet-1", "user-1", "Server");
    const std::string link = NewSecret();
    ShowLink(phone, "phone-1", link);
    SignalPeer& camera = Paired("phone-1", link, "camera-1");
    ASSERT_TRUE(phone.WaitFor("camera-1"));
    SignalPeer& stranger = Peer("", "user-2");
    Register(stranger, "stranger-2", "user-2", "Client");
    SignalPeer& guest = Guest("guest-3", service::NewUuid(), NewSecret());

    struct Case {
        std::string Name;
        SignalPeer* From;
        std::string FromId, To, Logs;
    };
    const std::vector<Case> cases{
        {"another account's client", &stranger, "stranger-2", "phone-1", "to a client of another group was dropped"},
        {"a guest group's phone", &guest, "guest-3", "phone-1", "to a client of another group was dropped"},
        {"a paired camera to a device not its link's", &camera, "camera-1", "tablet-1",
         "a paired camera talks only to its link's client"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string connection = "outside-" + std::to_string(++n);
        c.From->Send(Offer(c.FromId, c.To, connection));
        EXPECT_TRUE(Logged("OfferDescription from " + c.FromId)) << c.Name;
        EXPECT_TRUE(Logged(c.Logs)) << c.Name;
        EXPECT_TRUE(phone.NeverGets(connection, 0.1) && sibling.NeverGets(connection, 0.05)) << c.Name;
    }
    // What may pass still does.
    camera.Send(Offer("camera-1", "phone-1", "inside"));
    EXPECT_TRUE(phone.WaitFor("\"inside\""));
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
            o.ConfigurePairingServer = [pageHandler](PairingServer& server, const PairingContext& context) {
                SignalRelay::Configure(server, context);
                // A page on "/" that answers every plain request there, as the pairing page does.
                if (pageHandler) server.Routes.Add("GET", "/", [](ApiRequest&) { return ApiResponse::Html("page"); });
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

TEST_F(SignalIdleTest, UnregisteredConnectionsHaveADeadlineAndACapPerAddress) {
    server::SignalOptions options;
    options.RegistrationSeconds = 1;
    options.MaxUnregisteredPerAddress = 3;
    options.IdleCheckMilliseconds = 100;
    Start(options);
    // Registered connections do not count, and no deadline ends them.
    SignalPeer& registered = Peer("", "user-1");
    Register(registered, "phone-1", "user-1", "Server");
    std::vector<SignalPeer*> waiting;
    for (int i = 0; i < 3; ++i) waiting.push_back(&Peer());
    // One more from the same address is closed as it opens.
    _peers.push_back(std::make_unique<SignalPeer>(*_context, WsUrl(), ""));
    SignalPeer& over = *_peers.back();
    over.Connect();
    ASSERT_TRUE(over.WaitClosed());
    EXPECT_EQ(over.CloseCode(), 4429);
    EXPECT_TRUE(over.NeverGets("SocketConnectSuccess", 0));
    // The deadline closes the others, pings answered or not.
    for (SignalPeer* peer : waiting) {
        ASSERT_TRUE(peer->WaitClosed(4));
        EXPECT_EQ(peer->CloseCode(), 1008);
    }
    EXPECT_FALSE(registered.Closed());
    // With them gone, the address may connect again.
    SignalPeer& later = Peer("", "user-1");
    Register(later, "camera-1", "user-1", "Client");
    _context->RunFor(1.5);
    EXPECT_FALSE(later.Closed());
    EXPECT_FALSE(registered.Closed());
}

}  // namespace
}  // namespace server::test
