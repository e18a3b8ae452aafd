// The relay's limits where they meet the listener, over real wss:// and HTTPS on loopback: an
// oversized message closes with 1009 and nothing smaller does, a connection code over its cap
// is refused on its head alone, before the client has sent a byte of the body, and the relay's
// paths are exact while the client list's id is taken percent-decoded.

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "remote/ClientInfo.h"
#include "remote/MessageJson.h"
#include "remote/OfferDescription.h"
#include "server/ServiceHarness.h"
#include "server/signal/SignalPeer.h"
#include "server/signal/SignalRelay.h"

namespace server::test {
namespace {

std::string Offer(const std::string& from, const std::string& to, const std::string& connection) {
    remote::OfferDescription offer;
    offer.SenderClientId = from;
    offer.ReceiverClientId = to;
    offer.ConnectionId = connection;
    offer.Description = {platform::RTCSdpType::Offer, "v=0\r\n"};
    return remote::WriteSocketMessage(offer);
}

std::string Registration(const std::string& client, const std::string& user) {
    remote::ClientInfo info;
    info.SenderClientId = client;
    info.UserId = user;
    info.DeviceName = "device " + client;
    info.CleintRoleType = "Client";
    return remote::WriteSocketMessage(info);
}

// Sends `head` (a request head whose body never follows) over a TLS connection of its own to
// 127.0.0.1:`port`, trusting only `caFile`, and returns the first line of the answer, or what
// went wrong when none came within five seconds.
std::string StatusLineWithoutBody(int port, const std::string& caFile, const std::string& head) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GTlsDatabase) database = g_tls_file_database_new(caFile.c_str(), &error);
    if (!database) return std::string("no CA: ") + error->message;
    g_autoptr(GSocketClient) client = g_socket_client_new();
    g_socket_client_set_timeout(client, 5);
    g_autoptr(GSocketConnection) tcp = g_socket_client_connect_to_host(client, "127.0.0.1", static_cast<guint16>(port),
                                                                       nullptr, &error);
    if (!tcp) return std::string("no connection: ") + error->message;
    g_autoptr(GSocketConnectable) identity = g_network_address_new("localhost", static_cast<guint16>(port));
    g_autoptr(GIOStream) tls = g_tls_client_connection_new(G_IO_STREAM(tcp), identity, &error);
    if (!tls) return std::string("no TLS: ") + error->message;
    g_tls_connection_set_database(G_TLS_CONNECTION(tls), database);
    if (!g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, &error))
        return std::string("no handshake: ") + error->message;
    if (!g_output_stream_write_all(g_io_stream_get_output_stream(tls), head.data(), head.size(), nullptr, nullptr,
                                   &error))
        return std::string("not sent: ") + error->message;
    std::string answer;
    char buffer[1024];
    while (answer.find("\r\n") == std::string::npos) {
        const gssize got = g_input_stream_read(g_io_stream_get_input_stream(tls), buffer, sizeof buffer, nullptr, &error);
        if (got <= 0) return "no answer: " + std::string(error ? error->message : "closed") + " after \"" + answer + "\"";
        answer.append(buffer, static_cast<size_t>(got));
    }
    return answer.substr(0, answer.find("\r\n"));
}

class SignalLimitTest : public ::testing::Test {
protected:
    void Start(SignalOptions options) {
        _service = std::make_unique<ServiceHarness>(
            [options](ServiceOptions& o) { o.ConfigurePairingServer = SignalRelay::Configurer(options); });
        ASSERT_TRUE(_service->Started()) << _service->StartError();
        _context = std::make_unique<SignalContext>(_service->Running().CaCertificateFile());
    }
    void TearDown() override {
        _peers.clear();
        _context.reset();
        _service.reset();
    }
    SignalPeer& Peer(const std::string& token) {
        const std::string url = "wss://localhost:" + std::to_string(_service->Running().Port()) + "/";
        _peers.push_back(std::make_unique<SignalPeer>(*_context, url, token));
        EXPECT_TRUE(_peers.back()->Open()) << "no SocketConnectSuccess";
        return *_peers.back();
    }

    std::unique_ptr<ServiceHarness> _service;
    std::unique_ptr<SignalContext> _context;
    std::vector<std::unique_ptr<SignalPeer>> _peers;
};

TEST_F(SignalLimitTest, AMessageOverTheLimitClosesWith1009AndOneBelowPasses) {
    SignalOptions options;
    options.MaxMessageBytes = 4096;
    Start(options);
    const service::User user = _service->SignIn("user-1");
    SignalPeer& peer = Peer(user.AccessToken.value_or(""));
    peer.Send(Registration("big-1", user.Id.value_or("")));
    // Back to itself, so it comes back when the relay took it.
    const std::string below = Offer("big-1", "big-1", "below-" + std::string(3000, 'b'));
    ASSERT_LT(below.size(), 4096u);
    peer.Send(below);
    ASSERT_TRUE(peer.WaitFor("below-bbb"));
    EXPECT_FALSE(peer.Closed());

    const std::string over = Offer("big-1", "big-1", "over-" + std::string(5000, 'o'));
    peer.Send(over);
    ASSERT_TRUE(peer.WaitClosed());
    EXPECT_EQ(peer.CloseCode(), 1009);
    EXPECT_TRUE(peer.NeverGets("over-ooo", 0));
}

TEST_F(SignalLimitTest, AConnectionCodeOverItsCapIsRefusedBeforeItsBodyIsSent) {
    Start({});
    const service::User user = _service->SignIn("user-1");
    const std::string token = user.AccessToken.value_or("");
    const int port = _service->Running().Port();
    const std::string ca = _service->Running().CaCertificateFile();
    const auto head = [port](const std::string& authorization, const std::string& length) {
        return "POST /ConnectionCode HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
               "\r\nContent-Type: application/json\r\n" + authorization + "Content-Length: " + length + "\r\n\r\n";
    };
    struct Case {
        std::string Name, Authorization, Length, Status;
    };
    for (const Case& c : std::vector<Case>{
             // The body would fit the listener's general limit, not the code's.
             {"over the code's cap", "Authorization: Bearer " + token + "\r\n", "200000", "413"},
             {"far over it", "Authorization: Bearer " + token + "\r\n", "50000000", "413"},
             // No sign-in, no body: whatever its size.
             {"without a token", "", "50000000", "401"},
             {"with a forged token", "Authorization: Bearer forged\r\n", "1000", "401"},
         }) {
        const std::string line = StatusLineWithoutBody(port, ca, head(c.Authorization, c.Length));
        EXPECT_EQ(line.rfind("HTTP/1.1 " + c.Status, 0), 0u) << c.Name << ": " << line;
    }

    // A whole body over the cap gets the same answer, and one within it is taken.
    HttpCall post;
    post.Method = "POST";
    post.Url = _service->PairingUrl("/ConnectionCode");
    post.Token = token;
    post.Body = R"({"ConnectionCode":"123456","ClientInfo":{"DeviceName":")" + std::string(70 * 1024, 'd') + "\"}}";
    EXPECT_EQ(_service->Client().Send(post).Status, 413);
    post.Body = R"({"ConnectionCode":"123456","ClientInfo":{"DeviceName":")" + std::string(60 * 1024, 'd') + "\"}}";
    const HttpAnswer taken = _service->Client().Send(post);
    EXPECT_EQ(taken.Status, 200) << taken.Body;
}

TEST_F(SignalLimitTest, TheRelaysPathsAreExactAndTheListsIdIsDecoded) {
    Start({});
    const service::User user = _service->SignIn("user-1");
    const std::string id = user.Id.value_or(""), token = user.AccessToken.value_or("");
    ASSERT_FALSE(id.empty());
    SignalPeer& peer = Peer(token);
    peer.Send(Registration("phone-1", id));
    // Registered once the list names it.
    const std::string list = "/user/" + id + "/clients";
    ASSERT_TRUE(_context->RunUntil(
        [&] { return _service->Client().Get(_service->PairingUrl(list), token).Body.find("phone-1") != std::string::npos; }));

    // The id with its first character escaped, sent as it is (a client library might normalise it):
    // the token's own user, so the list.
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(id[0]));
    const int port = _service->Running().Port();
    const std::string line = StatusLineWithoutBody(
        port, _service->Running().CaCertificateFile(),
        "GET /user/" + std::string(escaped) + id.substr(1) + "/clients HTTP/1.1\r\nHost: localhost:" +
            std::to_string(port) + "\r\nAuthorization: Bearer " + token + "\r\n\r\n");
    EXPECT_EQ(line, "HTTP/1.1 200 OK");
    struct Case {
        std::string Name, Method, Path;
        int Status;
    };
    for (const Case& c : std::vector<Case>{
             {"another case of \"user\"", "GET", "/USER/" + id + "/clients", 404},
             {"another case of \"clients\"", "GET", "/user/" + id + "/Clients", 404},
             {"no id", "GET", "/user//clients", 404},
             {"an id of two segments", "GET", "/user/" + id + "/x/clients", 404},
             {"another case of ConnectionCode", "POST", "/connectioncode", 404},
             {"the list with the wrong method", "POST", list, 405},
         }) {
        HttpCall call;
        call.Method = c.Method;
        call.Url = _service->PairingUrl(c.Path);
        call.Token = token;
        call.Body = c.Method == "POST" ? R"({"ConnectionCode":"123456","ClientInfo":{}})" : "";
        const HttpAnswer answer = _service->Client().Send(call);
        EXPECT_EQ(answer.Status, c.Status) << c.Name << ": " << answer.Body;
        EXPECT_EQ(answer.Body.find("phone-1"), std::string::npos) << c.Name;
    }
}

}  // namespace
}  // namespace server::test
