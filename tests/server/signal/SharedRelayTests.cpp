// The signalling relay of two service instances on one PostgreSQL database and one Redis server,
// as behind a load balancer: clients on different instances hear of each other and talk as on one,
// within their groups and with the sender the relay checked; guest groups and pairing links hold
// on either instance; and a killed instance's clients leave the lists once its heartbeat expires.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "remote/ClientInfo.h"
#include "remote/MessageJson.h"
#include "remote/OfferDescription.h"
#include "remote/PairingLinkMessage.h"
#include "server/RedisAddress.h"
#include "server/ServiceHarness.h"
#include "server/signal/RedisConnection.h"
#include "server/signal/SignalEnvelope.h"
#include "server/signal/SignalFields.h"
#include "server/signal/SignalPeer.h"
#include "server/signal/SignalRelay.h"
#include "server/signal/TestRedis.h"
#include "service/Uuid.h"
#include "support/ChildProcess.h"

namespace server::test {
namespace {

namespace fs = std::filesystem;

std::string Registration(const std::string& client, const std::string& user, const std::string& role,
                         const std::string& secret = "") {
    remote::ClientInfo info;
    info.SenderClientId = client;
    info.UserId = user;
    if (!secret.empty()) info.ClientSecret = secret;
    info.DeviceName = "device " + client;
    info.ClientType = "Stepback";
    info.CleintRoleType = role;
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

std::string PairingLink(const std::string& secret) {
    remote::PairingLinkMessage link;
    link.PairingSecret = secret;
    return remote::WriteSocketMessage(link);
}

std::string NewSecret() { return "s" + service::NewUuid() + service::NewUuid(); }

// The ids of a client list, in its order.
std::vector<std::string> ListedIds(const HttpAnswer& answer) {
    std::vector<std::string> ids;
    auto clients = remote::ParseClientList(answer.Body);
    EXPECT_TRUE(clients) << answer.Body;
    if (clients)
        for (const auto& client : *clients) ids.push_back(client.SenderClientId.value_or(""));
    return ids;
}

// Skips (or, on CI, fails) the test when the run has no Redis server or no shared database.
#define SKIP_WITHOUT_SHARED_SERVERS()                                                                            \
    do {                                                                                                         \
        if (!TestStore::Postgres()) GTEST_SKIP() << "several instances share a database server: the PostgreSQL run"; \
        if (const std::string why = TestRedis::Unavailable(); !why.empty()) {                                    \
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << why;              \
            GTEST_SKIP() << why;                                                                                 \
        }                                                                                                        \
    } while (false)

class SharedRelay : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SHARED_SERVERS();
        relay.RedisUrl = TestRedis::Url();
        relay.RedisPrefix = TestRedis::NewPrefix();
        relay.PresenceSeconds = 2;
        const SignalOptions options = relay;
        a = std::make_unique<ServiceHarness>(
            [options](ServiceOptions& o) { o.ConfigurePairingServer = SignalRelay::Configurer(options); });
        ASSERT_TRUE(a->Started()) << a->StartError();
        const std::string tls = a->DataDirectory() + "/tls/";
        const std::string store = a->StoreUrl();
        // One certificate for both, as clients reach them under one name.
        b = std::make_unique<ServiceHarness>([options, tls, store](ServiceOptions& o) {
            o.ConfigurePairingServer = SignalRelay::Configurer(options);
            o.Storage.Url = store;
            o.CertificateFile = tls + "server.pem";
            o.KeyFile = tls + "server-key.pem";
        });
        ASSERT_TRUE(b->Started()) << b->StartError();
        context = std::make_unique<SignalContext>(a->Running().CaCertificateFile());
    }
    void TearDown() override {
        peers.clear();
        context.reset();
        b.reset();
        a.reset();
    }

    SignalPeer& Peer(ServiceHarness& on, const std::string& query = "", const std::string& token = "") {
        peers.push_back(std::make_unique<SignalPeer>(
            *context, "wss://localhost:" + std::to_string(on.Running().Port()) + "/" + query, token));
        EXPECT_TRUE(peers.back()->Open()) << "no SocketConnectSuccess";
        return *peers.back();
    }
    // Sends `text`, then waits until the relay has taken it: a message to itself comes back after it.
    void SendAndMark(SignalPeer& peer, const std::string& client, const std::string& text) {
        peer.Send(text);
        const std::string mark = "mark-" + client + "-" + std::to_string(++marks);
        peer.Send(Offer(client, client, mark));
        ASSERT_TRUE(peer.WaitFor(mark)) << client;
    }
    HttpAnswer List(ServiceHarness& on, const service::User& user) {
        // a's client trusts the certificate both instances use.
        return a->Client().Get(on.PairingUrl("/user/" + *user.Id + "/clients"), *user.AccessToken);
    }

    SignalOptions relay;
    std::unique_ptr<ServiceHarness> a;
    std::unique_ptr<ServiceHarness> b;
    std::unique_ptr<SignalContext> context;
    std::vector<std::unique_ptr<SignalPeer>> peers;
    int marks = 0;
};

TEST_F(SharedRelay, AnAccountsDevicesOnTwoInstancesHearOfEachOtherTalkAndAreListedOnBoth) {
    const auto mia = a->SignIn("mia");
    const auto tom = a->SignIn("tom");
    SignalPeer& phone = Peer(*a, "", *mia.AccessToken);
    SendAndMark(phone, "phone-1", Registration("phone-1", *mia.Id, "Server"));
    SignalPeer& camera = Peer(*b, "", *mia.AccessToken);
    camera.Send(Registration("camera-1", *mia.Id, "Client"));
    ASSERT_TRUE(phone.WaitFor("\"SenderClientId\":\"camera-1\""));
    SignalPeer& stranger = Peer(*b, "", *tom.AccessToken);
    SendAndMark(stranger, "stranger-1", Registration("stranger-1", *tom.Id, "Client"));

    // The sender is the one its instance registered, whoever the message names.
    camera.Send(Offer("phone-1", "phone-1", "forged-c1"));
    ASSERT_TRUE(phone.WaitFor("forged-c1"));
    const std::string relayed = phone.Received().back();
    EXPECT_NE(relayed.find("\"SenderClientId\":\"camera-1\""), std::string::npos) << relayed;
    EXPECT_NE(relayed.find("\"DeviceName\":\"device camera-1\""), std::string::npos) << relayed;
    phone.Send(Offer("phone-1", "camera-1", "back-c2"));
    EXPECT_TRUE(camera.WaitFor("back-c2"));
    // Another account's client on the same instance as the camera reaches nobody of mia's.
    stranger.Send(Offer("camera-1", "phone-1", "stranger-c3"));
    EXPECT_TRUE(phone.NeverGets("stranger-c3", 0.5));
    EXPECT_TRUE(phone.NeverGets("stranger-1", 0.1));

    // Either instance lists both, in the order they registered; the list is still its user's alone.
    for (ServiceHarness* on : {a.get(), b.get()}) {
        const auto list = List(*on, mia);
        ASSERT_EQ(list.Status, 200) << list.Body;
        EXPECT_EQ(ListedIds(list), (std::vector<std::string>{"phone-1", "camera-1"}));
        EXPECT_EQ(a->Client().Get(on->PairingUrl("/user/" + *mia.Id + "/clients"), *tom.AccessToken).Status, 403);
    }
    EXPECT_EQ(ListedIds(List(*a, tom)), (std::vector<std::string>{"stranger-1"}));

    camera.Close();
    ASSERT_TRUE(phone.WaitFor("ClientCloseMessage"));
    EXPECT_NE(phone.Received().back().find("\"SenderClientId\":\"camera-1\""), std::string::npos);
    EXPECT_EQ(ListedIds(List(*a, mia)), (std::vector<std::string>{"phone-1"}));
    EXPECT_TRUE(stranger.NeverGets("ClientCloseMessage", 0.1));
}

TEST_F(SharedRelay, GuestGroupsAndPairingLinksHoldWhicheverInstanceAClientReaches) {
    const std::string guest = service::NewUuid();
    const std::string secret = NewSecret();
    SignalPeer& owner = Peer(*a);
    SendAndMark(owner, "phone-g", Registration("phone-g", guest, "Server", secret));
    ASSERT_FALSE(owner.Closed());

    // Neither the owner's id with another secret nor another "Server" gets into the group on b.
    for (const auto& [id, tried] : std::vector<std::pair<std::string, std::string>>{
             {"phone-g", NewSecret()}, {"intruder", NewSecret()}}) {
        SignalPeer& poser = Peer(*b);
        poser.Send(Registration(id, guest, "Server", tried));
        ASSERT_TRUE(poser.WaitClosed()) << id;
        EXPECT_EQ(poser.CloseCode(), 1008) << id;
    }
    EXPECT_TRUE(owner.NeverGets("intruder", 0.2));
    EXPECT_FALSE(owner.Closed());

    // The link the owner shows on a lets a camera in through b, and it talks to the owner alone.
    const std::string link = NewSecret();
    SendAndMark(owner, "phone-g", PairingLink(link));
    SignalPeer& wrong = Peer(*b, "?clientId=phone-g&pairing=" + NewSecret());
    wrong.Send(Registration("cam-x", "", "Client", NewSecret()));
    ASSERT_TRUE(wrong.WaitClosed());
    EXPECT_EQ(wrong.CloseCode(), 1008);
    const std::string cameraSecret = NewSecret();
    SignalPeer& camera = Peer(*b, "?clientId=phone-g&pairing=" + link);
    camera.Send(Registration("cam-g", "", "Client", cameraSecret));
    ASSERT_TRUE(owner.WaitFor("\"SenderClientId\":\"cam-g\""));
    EXPECT_NE(owner.Received().back().find("\"UserId\":\"" + guest + "\""), std::string::npos);
    camera.Send(Offer("cam-g", "phone-g", "cam-c1"));
    EXPECT_TRUE(owner.WaitFor("cam-c1"));
    owner.Send(Offer("phone-g", "cam-g", "owner-c2"));
    EXPECT_TRUE(camera.WaitFor("owner-c2"));
    // A second camera id through the same link may not take the first one's without its secret.
    SignalPeer& thief = Peer(*a, "?clientId=phone-g&pairing=" + link);
    thief.Send(Registration("cam-g", "", "Client", NewSecret()));
    ASSERT_TRUE(thief.WaitClosed());
    EXPECT_EQ(thief.CloseCode(), 1008);
    EXPECT_FALSE(camera.Closed());

    // The owner coming back through b with its secret takes its id over; the old connection on a
    // closes as replaced, and the camera on b still reaches it.
    SignalPeer& again = Peer(*b);
    SendAndMark(again, "phone-g", Registration("phone-g", guest, "Server", secret));
    ASSERT_TRUE(owner.WaitClosed());
    EXPECT_EQ(owner.CloseCode(), 1001);
    camera.Send(Offer("cam-g", "phone-g", "cam-c3"));
    EXPECT_TRUE(again.WaitFor("cam-c3"));
    // The old connection's end is no news: phone-g is still there, on b.
    EXPECT_TRUE(camera.NeverGets("ClientCloseMessage", 0.3));
}

TEST_F(SharedRelay, WhatComesOverAChannelIsTakenOnlyAsTheRelayWroteIt) {
    // Someone with access to Redis could publish anything; an instance delivers only envelopes of
    // the channel's own group, and the sender is the envelope's, never the message's.
    const auto mia = a->SignIn("mia");
    const auto tom = a->SignIn("tom");
    SignalPeer& phone = Peer(*a, "", *mia.AccessToken);
    SendAndMark(phone, "phone-1", Registration("phone-1", *mia.Id, "Server"));
    auto address = RedisAddress::Parse(TestRedis::Url());
    ASSERT_TRUE(address.Ok());
    RedisConnection redis(address.Value());
    const std::string channel = relay.RedisPrefix + "relay:account:" + *mia.Id;
    auto publish = [&](const std::string& payload) {
        auto sent = redis.Command({"PUBLISH", channel, payload});
        ASSERT_TRUE(sent.Ok()) << sent.Failure().Message;
    };
    SignalEnvelope envelope;
    envelope.Type = SignalEnvelope::Kind::Deliver;
    envelope.Instance = "elsewhere";
    envelope.UserId = *tom.Id;  // another group than the channel's
    envelope.From = "camera-9";
    envelope.To = "phone-1";
    envelope.Text = Offer("camera-9", "phone-1", "other-group");
    publish(envelope.Encode());
    publish("not an envelope");
    envelope.UserId = *mia.Id;
    envelope.Text = R"({"$type":"Stepback.Remote.TurnCredentialsMessage, Stepback","ReceiverClientId":"phone-1"})";
    publish(envelope.Encode());
    envelope.Text = Offer("someone-else", "phone-1", "checked-sender");
    publish(envelope.Encode());
    ASSERT_TRUE(phone.WaitFor("checked-sender"));
    EXPECT_NE(phone.Received().back().find("\"SenderClientId\":\"camera-9\""), std::string::npos)
        << phone.Received().back();
    EXPECT_NE(phone.Received().back().find("\"UserId\":\"" + *mia.Id + "\""), std::string::npos);
    for (const std::string& text : phone.Received()) {
        EXPECT_EQ(text.find("other-group"), std::string::npos) << text;
        EXPECT_EQ(text.find("TurnCredentialsMessage\",\"ReceiverClientId\":\"phone-1\"}"), std::string::npos) << text;
    }
}

TEST(SharedRelayCrash, AKilledInstancesClientsLeaveTheListsOnceItsHeartbeatExpires) {
    SKIP_WITHOUT_SHARED_SERVERS();
    // The program uses the relay's own key prefix; no other test of this program does.
    SignalOptions options;
    options.RedisUrl = TestRedis::Url();
    ServiceHarness a([options](ServiceOptions& o) { o.ConfigurePairingServer = SignalRelay::Configurer(options); });
    ASSERT_TRUE(a.Started()) << a.StartError();
    const std::string tls = a.DataDirectory() + "/tls/";
    const fs::path folder = fs::path(a.DataDirectory()).parent_path() / ("crash-" + service::NewUuid());
    fs::create_directories(folder);
    ::test::support::ChildProcess b(STEPBACK_SERVICE_BINARY,
                                    {"--data", (folder / "b").string(), "--host", "127.0.0.1", "--api-port", "0",
                                     "--port", "0", "--no-sample-media", "--database", a.StoreUrl(), "--redis",
                                     TestRedis::Url(), "--cert", tls + "server.pem", "--key", tls + "server-key.pem"},
                                    folder / "b.log");
    int bPort = 0;
    const std::regex ports("pairing on port ([0-9]+)");
    for (int i = 0; i < 600 && !bPort && b.Running(); ++i) {
        std::smatch found;
        const std::string log = b.Output();
        if (std::regex_search(log, found, ports)) bPort = std::stoi(found[1].str());
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(bPort, 0) << b.Output();

    const auto mia = a.SignIn("mia");
    SignalContext context(a.Running().CaCertificateFile());
    SignalPeer phone(context, "wss://localhost:" + std::to_string(a.Running().Port()) + "/", *mia.AccessToken);
    ASSERT_TRUE(phone.Open());
    phone.Send(Registration("phone-1", *mia.Id, "Server"));
    SignalPeer camera(context, "wss://localhost:" + std::to_string(bPort) + "/", *mia.AccessToken);
    ASSERT_TRUE(camera.Open());
    camera.Send(Registration("camera-1", *mia.Id, "Client"));
    ASSERT_TRUE(phone.WaitFor("\"SenderClientId\":\"camera-1\"", 10)) << b.Output();
    const std::string listUrl = a.PairingUrl("/user/" + *mia.Id + "/clients");
    EXPECT_EQ(ListedIds(a.Client().Get(listUrl, *mia.AccessToken)), (std::vector<std::string>{"phone-1", "camera-1"}));

    // No chance to say goodbye: the camera's instance just stops beating.
    b.Signal(SIGKILL);
    ASSERT_TRUE(b.Wait(10).has_value());
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(phone.WaitFor("ClientCloseMessage", 20));
    EXPECT_NE(phone.Received().back().find("\"SenderClientId\":\"camera-1\""), std::string::npos);
    // Not before its presence could have expired (6 s by default, less a heartbeat's worth).
    EXPECT_GE(std::chrono::steady_clock::now() - killed, std::chrono::seconds(3));
    EXPECT_EQ(ListedIds(a.Client().Get(listUrl, *mia.AccessToken)), (std::vector<std::string>{"phone-1"}));
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST(SharedRelayWithoutRedis, RegistrationsCloseAsUnavailableRatherThanStayOnOneInstance) {
    // A relay told to share through Redis never quietly becomes an instance's own: with Redis out of
    // reach a registration closes (1011), and the service itself still answers.
    SignalOptions options;
    std::string missing;
    ServiceHarness service([&missing, &options](ServiceOptions& o) {
        missing = "unix:" + o.DataDirectory + "/no-redis.sock";
        options.RedisUrl = missing;
        o.ConfigurePairingServer = SignalRelay::Configurer(options);
    });
    ASSERT_TRUE(service.Started()) << service.StartError();
    const auto mia = service.SignIn("mia");
    SignalContext context(service.Running().CaCertificateFile());
    SignalPeer phone(context, "wss://localhost:" + std::to_string(service.Running().Port()) + "/", *mia.AccessToken);
    ASSERT_TRUE(phone.Open());
    phone.Send(Registration("phone-1", *mia.Id, "Server"));
    ASSERT_TRUE(phone.WaitClosed());
    EXPECT_EQ(phone.CloseCode(), 1011);
    // Nor is this instance's part of the client list passed off as all of it.
    EXPECT_EQ(service.Client().Get(service.PairingUrl("/user/" + *mia.Id + "/clients"), *mia.AccessToken).Status, 503);
    EXPECT_EQ(service.Client().Get(service.ApiUrl("/api/workout/categories")).Status, 200);
}

TEST(SignalFraming, EnvelopesAndFieldsRoundTripAndTornOrForeignTextIsRefused) {
    SignalEnvelope envelope;
    envelope.Type = SignalEnvelope::Kind::Announce;
    envelope.Instance = "i-1";
    envelope.Guest = true;
    envelope.UserId = "u:1\n2";
    envelope.From = "12:colon";
    envelope.Text = std::string("{\"a\":\"\0b\"}", 11);
    const auto back = SignalEnvelope::Decode(envelope.Encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Type, SignalEnvelope::Kind::Announce);
    EXPECT_TRUE(back->Guest);
    EXPECT_EQ(back->UserId, envelope.UserId);
    EXPECT_EQ(back->From, envelope.From);
    EXPECT_EQ(back->Text, envelope.Text);
    const std::string whole = envelope.Encode();
    for (const std::string& bad : {std::string(), whole.substr(0, whole.size() - 1), whole + "1:x", std::string("x"),
                                   SignalFields::Pack({"2", "announce", "", "g", "", "", "", "", "", ""}),
                                   SignalFields::Pack({"1", "shout", "", "g", "", "", "", "", "", ""}),
                                   std::string("99999999999999:x")})
        EXPECT_FALSE(SignalEnvelope::Decode(bad)) << bad;
}

TEST(SignalFraming, RedisAddressesAreTakenApartOrRefused) {
    struct Case {
        std::string Url;
        bool Ok;
        std::string Host;
        int Port;
        std::string Socket;
        std::string Password;
        int Database;
    };
    for (const Case& c : std::vector<Case>{
             {"redis://127.0.0.1:7000", true, "127.0.0.1", 7000, "", "", 0},
             {"redis://cache.internal", true, "cache.internal", 6379, "", "", 0},
             {"redis://:pa:ss@[::1]:6380/2", true, "::1", 6380, "", "pa:ss", 2},
             {"redis://user:pw@h:1/", true, "h", 1, "", "pw", 0},
             {"unix:/run/redis/redis.sock", true, "", 6379, "/run/redis/redis.sock", "", 0},
             {"unix:///tmp/r.sock", true, "", 6379, "/tmp/r.sock", "", 0},
             {"unix:relative.sock", false, "", 0, "", "", 0},
             {"http://h:1", false, "", 0, "", "", 0},
             {"redis://h:0", false, "", 0, "", "", 0},
             {"redis://h:70000", false, "", 0, "", "", 0},
             {"redis://:1", false, "", 0, "", "", 0},
             {"redis://h:1/x", false, "", 0, "", "", 0},
         }) {
        auto parsed = RedisAddress::Parse(c.Url);
        ASSERT_EQ(parsed.Ok(), c.Ok) << c.Url;
        if (!c.Ok) continue;
        EXPECT_EQ(parsed.Value().Host, c.Host) << c.Url;
        EXPECT_EQ(parsed.Value().Port, c.Port) << c.Url;
        EXPECT_EQ(parsed.Value().SocketPath, c.Socket) << c.Url;
        EXPECT_EQ(parsed.Value().Password, c.Password) << c.Url;
        EXPECT_EQ(parsed.Value().Database, c.Database) << c.Url;
        EXPECT_EQ(parsed.Value().Describe().find("pa:ss"), std::string::npos);
    }
}

}  // namespace
}  // namespace server::test
