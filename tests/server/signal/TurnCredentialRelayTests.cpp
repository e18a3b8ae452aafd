// The TURN relay credentials the signalling relay hands to its clients, over real wss:// on
// loopback: what a registered client gets (made for its own id with the service's secret, and no
// one else's), when it gets new ones, what it gets when the service has no relay, and that no
// client can pass relay credentials on to another.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "remote/ClientInfo.h"
#include "remote/MessageJson.h"
#include "remote/TurnCredentialsMessage.h"
#include "server/ServiceHarness.h"
#include "server/TurnCredentials.h"
#include "server/signal/SignalPeer.h"
#include "server/signal/SignalRelay.h"

namespace server::test {
namespace {

constexpr const char* Secret = "5f0e9c1a7b3d48e2a6c4b8d0f2e4a6c8";
constexpr int Lifetime = 900;

std::string Registration(const std::string& client, const std::string& role) {
    remote::ClientInfo info;
    info.SenderClientId = client;
    info.DeviceName = "device " + client;
    info.ClientType = "Stepback";
    info.CleintRoleType = role;
    return remote::WriteSocketMessage(info);
}

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class TurnCredentialRelayTest : public ::testing::Test {
protected:
    void Start(bool withRelay, SignalOptions options = {}) {
        _service = std::make_unique<ServiceHarness>([withRelay, options](ServiceOptions& o) {
            o.ConfigurePairingServer = SignalRelay::Configurer(options);
            if (withRelay) o.Turn = {{"turn:10.0.0.1:3478", "turn:10.0.0.1:3478?transport=tcp"}, Secret, Lifetime};
        });
        ASSERT_TRUE(_service->Started()) << _service->StartError();
        _context = std::make_unique<SignalContext>(_service->Running().CaCertificateFile());
    }
    void TearDown() override {
        _peers.clear();
        _context.reset();
        _service.reset();
    }

    // A connection with the access token of account `name` (signed in on first use).
    SignalPeer& Peer(const std::string& name) {
        auto it = _tokens.find(name);
        if (it == _tokens.end()) it = _tokens.emplace(name, _service->SignIn(name).AccessToken.value_or("")).first;
        EXPECT_FALSE(it->second.empty()) << name;
        const std::string url = "wss://localhost:" + std::to_string(_service->Running().Port()) + "/";
        _peers.push_back(std::make_unique<SignalPeer>(*_context, url, it->second));
        EXPECT_TRUE(_peers.back()->Open()) << "no SocketConnectSuccess";
        return *_peers.back();
    }

    // The `skip`th relay credentials `peer` received (counting from 0); null when they did not come
    // in time.
    std::unique_ptr<remote::TurnCredentialsMessage> Credentials(SignalPeer& peer, size_t skip = 0, double seconds = 5) {
        std::unique_ptr<remote::TurnCredentialsMessage> found;
        _context->RunUntil(
            [&] {
                size_t seen = 0;
                for (const std::string& text : peer.Received()) {
                    auto parsed = remote::ParseSocketObject(text);
                    if (!parsed || parsed.Value()->Kind() != remote::SocketObjectKind::TurnCredentialsMessage) continue;
                    if (seen++ < skip) continue;
                    found.reset(static_cast<remote::TurnCredentialsMessage*>(parsed.Value().release()));
                    return true;
                }
                return false;
            },
            seconds);
        return found;
    }

    std::unique_ptr<ServiceHarness> _service;
    std::unique_ptr<SignalContext> _context;
    std::vector<std::unique_ptr<SignalPeer>> _peers;
    std::map<std::string, std::string> _tokens;
};

TEST_F(TurnCredentialRelayTest, ARegisteredClientGetsCredentialsMadeForItsOwnId) {
    Start(true);
    SignalPeer& phone = Peer("user-1");
    SignalPeer& camera = Peer("user-1");
    const int64_t before = NowSeconds();
    phone.Send(Registration("phone-1", "Server"));
    auto credentials = Credentials(phone);
    ASSERT_TRUE(credentials) << "no relay credentials after the registration";
    const int64_t after = NowSeconds();
    EXPECT_EQ(credentials->Uris, (std::vector<std::string>{"turn:10.0.0.1:3478", "turn:10.0.0.1:3478?transport=tcp"}));
    EXPECT_EQ(credentials->Ttl, Lifetime);
    EXPECT_EQ(credentials->ReceiverClientId, "phone-1");
    EXPECT_EQ(credentials->Type, "TurnCredentialsMessage");
    // "<expiry>:<client id>", the expiry the lifetime from now, signed with the relay's secret.
    const std::string user = credentials->Username.value_or("");
    const size_t colon = user.find(':');
    ASSERT_NE(colon, std::string::npos) << user;
    EXPECT_EQ(user.substr(colon + 1), "phone-1");
    const int64_t expiry = std::stoll(user.substr(0, colon));
    EXPECT_GE(expiry, before + Lifetime);
    EXPECT_LE(expiry, after + Lifetime);
    EXPECT_EQ(credentials->Credential, TurnCredentials::Password(Secret, user));

    // The camera gets its own, and the phone hears of the camera but gets none of its credentials.
    camera.Send(Registration("camera-1", "Client"));
    auto cameras = Credentials(camera);
    ASSERT_TRUE(cameras);
    const std::string cameraUser = cameras->Username.value_or("");
    EXPECT_EQ(cameraUser.substr(cameraUser.find(':') + 1), "camera-1");
    EXPECT_EQ(cameras->Credential, TurnCredentials::Password(Secret, cameraUser));
    ASSERT_TRUE(phone.WaitFor("\"SenderClientId\":\"camera-1\""));
    EXPECT_TRUE(phone.NeverGets(cameraUser, 0.3));
    EXPECT_TRUE(phone.NeverGets(cameras->Credential.value_or("?"), 0.1));
    // Registering again (another name, other cameras) brings fresh ones.
    phone.Send(Registration("phone-1", "Server"));
    EXPECT_TRUE(Credentials(phone, 1));
    // The secret itself goes to no one.
    for (SignalPeer* peer : {&phone, &camera})
        for (const std::string& text : peer->Received()) EXPECT_EQ(text.find(Secret), std::string::npos) << text;
}

TEST_F(TurnCredentialRelayTest, NoClientPassesRelayCredentialsOnToAnother) {
    Start(true);
    SignalPeer& phone = Peer("user-1");
    SignalPeer& camera = Peer("user-1");
    phone.Send(Registration("phone-1", "Server"));
    ASSERT_TRUE(Credentials(phone));
    camera.Send(Registration("camera-1", "Client"));
    ASSERT_TRUE(Credentials(camera));
    ASSERT_TRUE(phone.WaitFor("\"SenderClientId\":\"camera-1\""));
    remote::TurnCredentialsMessage forged;
    forged.SenderClientId = "camera-1";
    forged.ReceiverClientId = "phone-1";
    forged.Uris = {"turn:relay.elsewhere.example:3478"};
    forged.Username = "4102444800:phone-1";
    forged.Credential = "forged";
    forged.Ttl = 3600;
    camera.Send(remote::WriteSocketMessage(forged));
    // Something the relay does pass on, sent after it, marks the point.
    camera.Send(Registration("camera-1", "Client"));
    ASSERT_TRUE(phone.WaitFor("\"SenderClientId\":\"camera-1\"", 5));
    EXPECT_TRUE(phone.NeverGets("relay.elsewhere.example", 0.5));
}

TEST_F(TurnCredentialRelayTest, CredentialsAreRenewedWhileTheClientStays) {
    SignalOptions options;
    options.TurnRenewSeconds = 1;
    options.IdleCheckMilliseconds = 100;
    Start(true, options);
    SignalPeer& phone = Peer("user-1");
    phone.Send(Registration("phone-1", "Server"));
    auto first = Credentials(phone);
    ASSERT_TRUE(first);
    // Later credentials run out later: the service's clock moved on a minute meanwhile.
    _service->Advance(60'000);
    auto renewed = Credentials(phone, 1, 5);
    ASSERT_TRUE(renewed) << "no renewed credentials";
    const std::string a = first->Username.value_or(""), b = renewed->Username.value_or("");
    EXPECT_GE(std::stoll(b.substr(0, b.find(':'))), std::stoll(a.substr(0, a.find(':'))) + 60);
    EXPECT_EQ(renewed->Credential, TurnCredentials::Password(Secret, b));
}

TEST_F(TurnCredentialRelayTest, WithoutARelayTheRegistrationIsAnsweredWithNone) {
    Start(false);
    SignalPeer& phone = Peer("user-1");
    phone.Send(Registration("phone-1", "Server"));
    auto credentials = Credentials(phone);
    ASSERT_TRUE(credentials) << "a registration goes unanswered";
    EXPECT_TRUE(credentials->Uris.empty());
    EXPECT_FALSE(credentials->Username.has_value());
    EXPECT_FALSE(credentials->Credential.has_value());
    EXPECT_EQ(credentials->Ttl, 0);
}

}  // namespace
}  // namespace server::test
