// The WebSocket transport against a small libsoup WebSocket server on 127.0.0.1: what the
// provider raises for each received text, closes with their codes, a failed connect, an upgrade
// the server refuses, the store's sharing of providers and the access token on the upgrade
// request.

#include <gtest/gtest.h>
#include <glib.h>
#include <libsoup/soup.h>

#include <chrono>
#include <thread>

#include "engine/Log.h"
#include "platform/ws/SoupWebSocket.h"
#include "remote/IceCandidateNotification.h"
#include "remote/MessageJson.h"
#include "remote/OfferDescription.h"
#include "remote/SelfConnectionClosed.h"
#include "remote/SocketConnectSuccess.h"
#include "remote/WebSocketStore.h"

namespace remote {
namespace {

// Sends its script of texts to each new connection, then closes with `CloseCode` if set.
struct ScriptServer {
    // Sent in this order to every accepted connection. The tests also take the expected byte
    // counts in the log from these strings.
    std::vector<std::string> Texts;
    int CloseCode = 0;
    // Closes with this code when the first message arrives, if set.
    int CloseOnMessageCode = 0;
    // Built from pointer and length, since the bytes of a message need not end in a zero.
    std::vector<std::string> Received;
    // Each upgrade request's Authorization header, "" when it had none.
    std::vector<std::string> Authorizations;
    // Answers every upgrade request with this HTTP status instead, if set.
    guint RefuseStatus = 0;
    SoupServer* Server = nullptr;
    // Holds one reference per accepted connection, released in the destructor. It stays empty
    // while every upgrade is refused.
    std::vector<SoupWebsocketConnection*> Sockets;

    static void OnSocket(SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* socket,
                         gpointer data) {
        auto* self = static_cast<ScriptServer*>(data);
        const char* authorization =
            soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Authorization");
        // The header lookup gives null when there is none, and a std::string cannot be built from
        // null. One entry is added per accepted connection, so the size also counts the connects.
        self->Authorizations.emplace_back(authorization ? authorization : "");
        // Keeps the connection alive beyond this callback; the destructor gives the reference
        // back.
        g_object_ref(socket);
        self->Sockets.push_back(socket);
        // The plus sign turns the lambda into a plain function pointer, which GLib's callbacks
        // need. It can therefore capture nothing, and the server comes in through the last
        // argument.
        g_signal_connect(socket, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer d) {
                             gsize size = 0;
                             const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                             auto* server = static_cast<ScriptServer*>(d);
                             server->Received.emplace_back(p, size);
                             // Closes the newest connection, which is the sender as long as a test
                             // opens its connections one after another.
                             if (server->CloseOnMessageCode)
                                 soup_websocket_connection_close(server->Sockets.back(),
                                                                 static_cast<gushort>(server->CloseOnMessageCode), nullptr);
                         }),
                         self);
        // The texts are queued ahead of the close, so the client receives all of them before the
        // close frame.
        for (const auto& text : self->Texts) soup_websocket_connection_send_text(socket, text.c_str());
        if (self->CloseCode) soup_websocket_connection_close(socket, static_cast<gushort>(self->CloseCode), nullptr);
    }
    // Runs on the test's thread (the server is on its default context) once the request's headers
    // are read; a status set here is the whole answer.
    static void OnHeaders(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        auto* self = static_cast<ScriptServer*>(data);
        if (self->RefuseStatus) soup_server_message_set_status(message, self->RefuseStatus, nullptr);
    }
    // Starts the server and returns its port, or 0 if it ended up with no address to listen on.
    // Most callers assert on that before they connect.
    int Listen() {
        Server = soup_server_new(nullptr, nullptr);
        soup_server_add_early_handler(Server, "/", OnHeaders, this, nullptr);
        soup_server_add_websocket_handler(Server, "/", nullptr, nullptr, OnSocket, this, nullptr);
        GError* error = nullptr;
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        // Port 0 lets the system choose a free one, so that runs side by side do not collide. The
        // real number is read back from the server's URIs.
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        soup_server_listen(Server, address, static_cast<SoupServerListenOptions>(0), &error);
        g_object_unref(address);
        g_object_unref(loopback);
        GSList* uris = soup_server_get_uris(Server);
        const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        // Both the list and the URIs in it belong to the caller.
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        return port;
    }
    ~ScriptServer() {
        for (auto* s : Sockets) g_object_unref(s);
        // Still null if Listen was never called.
        if (Server) {
            soup_server_disconnect(Server);
            g_object_unref(Server);
        }
    }
};

// Puts the client and the test's server on one private context, so that both sides advance only
// while the test pumps and on its own thread. The store is static and outlives each test, so every
// test uses provider names of its own and TearDown takes back what was set on the store.
class WebSocketProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this fixture, so TearDown must remove it before the fixture is gone.
        engine::Log::SetSink([this](engine::LogLevel, std::string_view text) { _log.emplace_back(text); });
        _context = g_main_context_new();
        // Has to come before a test creates its ScriptServer, because libsoup attaches a listening
        // server to the context that is the thread's default at that time.
        g_main_context_push_thread_default(_context);
        platform::SoupWebSocketOptions options;
        options.Context = _context;
        auto client = platform::SoupWebSocketClient::Create(options);
        ASSERT_TRUE(client) << client.Error();
        WebSocketStore::SetClient(std::shared_ptr<platform::WebSocketClient>(std::move(client).Value()));
    }
    void TearDown() override {
        WebSocketStore::SetClient(nullptr);
        // The token callback may refer to a local of the test that has just ended, so it is
        // dropped before anything more is pumped.
        WebSocketStore::SetAccessToken(nullptr);
        // Gives closing sockets 50 ms to finish while their context is still in place. The log
        // sink is removed only after this.
        Pump(0.05);
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
        engine::Log::SetSink(nullptr);
    }
    // The loop body runs before the time is checked, so Pump(0) still dispatches everything
    // pending once. PumpUntil relies on that.
    void Pump(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            while (g_main_context_pending(_context)) g_main_context_iteration(_context, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
    }
    // Does not call DispatchMessageQueue, so a condition that depends on received texts has to
    // dispatch them itself.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Pump(0);
            if (done()) return true;
        }
        return false;
    }
    // Searches every line logged so far for a part of its text. A test that wants only recent
    // lines clears _log first.
    bool Logged(const std::string& part) const {
        for (const auto& line : _log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    GMainContext* _context = nullptr;
    std::vector<std::string> _log;
};

TEST_F(WebSocketProviderTest, RaisesMessagesOnDispatchAndClosesWithTheirCode) {
    ScriptServer server;
    // One text of each sort: a known type, an object without a type, a type nobody knows, and
    // something that is not JSON.
    server.Texts = {WriteSocketMessage(SocketConnectSuccess{}), "{}", R"({"$type":"Stepback.Remote.Nothing, Stepback"})",
                    "not json"};
    // Codes from 4000 to 4999 are left to applications by the WebSocket standard, so this one
    // cannot be mistaken for a code the library chose.
    server.CloseCode = 4001;
    const int port = server.Listen();
    ASSERT_GT(port, 0);
    WebSocketProvider& provider = WebSocketStore::GetSocketProvider("transport-1");
    // The same name gives the same provider, another name a different one.
    EXPECT_EQ(&provider, &WebSocketStore::GetSocketProvider("transport-1"));
    EXPECT_NE(&provider, &WebSocketStore::GetSocketProvider("transport-2"));
    std::vector<SocketObjectKind> raised;
    // No close code is negative, so -1 means that no close has been seen yet.
    int code = -1;
    provider.OnMessage.AddListener([&](const std::shared_ptr<SocketObject>& o) {
        raised.push_back(o->Kind());
        if (o->Kind() == SocketObjectKind::SelfConnectionClosed) code = static_cast<SelfConnectionClosed&>(*o).Code;
    });
    provider.Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    // Pumps without dispatching on purpose, so that the checks below can tell what is raised
    // directly from what is queued.
    ASSERT_TRUE(PumpUntil([&] { return code != -1; }));
    EXPECT_TRUE(Logged("Connection open!"));
    EXPECT_TRUE(Logged("Connection closed!"));
    EXPECT_EQ(code, 4001);
    // Received texts wait for the dispatch call; the close did not.
    EXPECT_EQ(raised, (std::vector<SocketObjectKind>{SocketObjectKind::SelfConnectionClosed}));
    provider.DispatchMessageQueue();
    // Four texts give only two objects. The unknown type and the unreadable text leave a log line
    // and raise nothing.
    EXPECT_EQ(raised, (std::vector<SocketObjectKind>{SocketObjectKind::SelfConnectionClosed,
                                                     SocketObjectKind::SocketConnectSuccess, SocketObjectKind::Untyped}));
    EXPECT_TRUE(Logged("OnMessage: SocketConnectSuccess (" + std::to_string(server.Texts[0].size()) + " bytes)"));
    EXPECT_TRUE(Logged("OnMessage: untyped message (2 bytes)"));
    EXPECT_TRUE(Logged("unknown type"));
    EXPECT_TRUE(Logged("OnMessage: unreadable (8 bytes)"));
    // The text itself must stay out of the log; only its length of 8 bytes is told.
    EXPECT_FALSE(Logged("not json"));
}

// Session descriptions carry the ICE password and candidates the device's LAN addresses: the log
// tells each received message's kind and size, never its text.
TEST_F(WebSocketProviderTest, LogsTheKindAndSizeOfAMessageNotItsText) {
    OfferDescription offer;
    offer.ConnectionId = "connection-7";
    offer.Description = {platform::RTCSdpType::Offer,
                         "v=0\r\na=ice-ufrag:Zq9x\r\na=ice-pwd:s3cretIcePassw0rdValue\r\n"
                         "a=candidate:1 1 UDP 2015364095 192.168.77.23 40000 typ host\r\n"};
    IceCandidateNotification candidate;
    candidate.ConnectionId = "connection-7";
    candidate.IceCandidateInit = {"candidate:2 1 UDP 2015364094 192.168.77.23 40001 typ host", "0", 0};
    ScriptServer server;
    // The third text starts like JSON but its value is not valid. A parser error that quoted its
    // input would carry the password key or the address into the log.
    server.Texts = {WriteSocketMessage(offer), WriteSocketMessage(candidate), "{\"a=ice-pwd\": 192.168.77.23"};
    server.CloseCode = 1000;
    const int port = server.Listen();
    ASSERT_GT(port, 0);
    WebSocketProvider& provider = WebSocketStore::GetSocketProvider("transport-log");
    int kinds = 0;
    bool closed = false;
    // The close is counted apart because it arrives without a dispatch, while the messages wait
    // for one.
    provider.OnMessage.AddListener([&](const std::shared_ptr<SocketObject>& o) {
        if (o->Kind() == SocketObjectKind::SelfConnectionClosed) closed = true;
        else ++kinds;
    });
    provider.Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(PumpUntil([&] { return closed; }));
    provider.DispatchMessageQueue();
    // Only the two readable messages are raised.
    EXPECT_EQ(kinds, 2);
    EXPECT_TRUE(Logged("OnMessage: OfferDescription (" + std::to_string(server.Texts[0].size()) + " bytes)"));
    EXPECT_TRUE(Logged("OnMessage: IceCandidateNotification (" + std::to_string(server.Texts[1].size()) + " bytes)"));
    EXPECT_TRUE(Logged("OnMessage: unreadable (" + std::to_string(server.Texts[2].size()) + " bytes)"));
    // Runs after the dispatch, when every message has been logged, and searches all lines
    // including those about the connection.
    for (const char* secret : {"ice-pwd", "s3cretIcePassw0rdValue", "Zq9x", "192.168.77.23", "candidate:"})
        EXPECT_FALSE(Logged(secret)) << secret;
}

// A caller that keeps sending while there is no connection gets one warning per burst, not one per
// message; another kind of message is still reported at once.
TEST_F(WebSocketProviderTest, SendingWithoutAConnectionWarnsOncePerBurst) {
    // Connect is never called for this provider, so every send finds no connection.
    WebSocketProvider& provider = WebSocketStore::GetSocketProvider("transport-unconnected");
    IceCandidateNotification candidate;
    for (int i = 0; i < 30; ++i) {
        provider.SendMessage(candidate);
        // Dispatching between the sends shows that it does not start a new burst: 30 sends still
        // give one warning.
        provider.DispatchMessageQueue();
    }
    provider.SendMessage(OfferDescription{});
    // Counts lines, not occurrences: each comparison adds 0 or 1.
    const auto count = [&](const std::string& part) {
        int n = 0;
        for (const auto& line : _log) n += line.find(part) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("WebSocket: not connected, a IceCandidateNotification was dropped"), 1);
    EXPECT_EQ(count("WebSocket: not connected, a OfferDescription was dropped"), 1);
}

TEST_F(WebSocketProviderTest, SendsAndReportsFailedConnectsAsAbnormalClose) {
    // Held by pointer so that the server can be destroyed in the middle of the test, which frees
    // its port.
    auto server = std::make_unique<ScriptServer>();
    const int port = server->Listen();
    WebSocketProvider& provider = WebSocketStore::GetSocketProvider("transport-3");
    std::vector<int> codes;
    provider.OnMessage.AddListener([&](const std::shared_ptr<SocketObject>& o) {
        if (o->Kind() == SocketObjectKind::SelfConnectionClosed) codes.push_back(static_cast<SelfConnectionClosed&>(*o).Code);
    });
    provider.Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    // A message sent before the connection is open would be dropped, so the test waits for the
    // open state first.
    ASSERT_TRUE(PumpUntil([&] { return provider.Connection()->GetState() == platform::WebSocketConnection::State::Open; }));
    SocketConnectSuccess hello;
    hello.UserId = "u";
    provider.SendMessage(hello);
    ASSERT_TRUE(PumpUntil([&] { return !server->Received.empty(); }));
    // What arrives must be exactly what the serializer writes, with nothing wrapped around it.
    EXPECT_EQ(server->Received[0], WriteSocketMessage(hello));
    // Disposing closes with 1000, the code for a normal end. The provider stays usable and is
    // connected again below.
    provider.Dispose();
    ASSERT_TRUE(PumpUntil([&] { return codes.size() == 1; }));
    EXPECT_EQ(codes[0], 1000);

    // Nothing listens on the listener's port once it is gone.
    server.reset();
    provider.Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(PumpUntil([&] { return codes.size() == 2; }));
    // 1006 is reserved for reporting locally that a connection ended without a close frame; it is
    // never sent over the wire. A connect that failed falls under it.
    EXPECT_EQ(codes[1], 1006);
    EXPECT_TRUE(Logged("Error! "));
}

TEST_F(WebSocketProviderTest, AnUpgradeRefusedAsUnauthorisedClosesAsAPolicyRefusal) {
    struct Case {
        guint Status;
        int Code;
    };
    // A refusal by the server's rules is told apart from a server that is merely unwell, so that
    // the owner does not retry the first blindly.
    const std::vector<Case> cases{{401, 1008}, {403, 1008}, {500, 1006}, {404, 1006}};
    ScriptServer server;
    const int port = server.Listen();
    ASSERT_GT(port, 0);
    WebSocketProvider& provider = WebSocketStore::GetSocketProvider("transport-refused");
    std::vector<int> codes;
    provider.OnMessage.AddListener([&](const std::shared_ptr<SocketObject>& o) {
        if (o->Kind() == SocketObjectKind::SelfConnectionClosed) codes.push_back(static_cast<SelfConnectionClosed&>(*o).Code);
    });
    for (const Case& c : cases) {
        // The server reads this field on each request, so one listener can play all the cases in
        // turn.
        server.RefuseStatus = c.Status;
        // Without clearing, the code from the case before would end the wait at once, and its log
        // lines would satisfy the checks.
        codes.clear();
        _log.clear();
        provider.Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
        ASSERT_TRUE(PumpUntil([&] { return !codes.empty(); })) << c.Status;
        // Compares the whole list, so a refusal that raised two closes by then would fail too.
        EXPECT_EQ(codes, std::vector<int>{c.Code}) << c.Status;
        EXPECT_TRUE(Logged("Error! ")) << c.Status;
        // For a policy refusal the log must also name the HTTP status, since 401 and 403 share the
        // code 1008.
        if (c.Code == 1008) {
            EXPECT_TRUE(Logged("HTTP " + std::to_string(c.Status))) << c.Status;
        }
    }
    // No upgrade went through, so OnSocket never ran.
    EXPECT_TRUE(server.Sockets.empty());
}

TEST_F(WebSocketProviderTest, EachConnectBringsTheTokenOfThatMomentAndNeverLogsIt) {
    ScriptServer server;
    const int port = server.Listen();
    ASSERT_GT(port, 0);
    std::string token = "tok-0123456789abcdef";
    // Captures the variable by reference, so changing token below changes what the next connect
    // sends without setting the callback again.
    WebSocketStore::SetAccessToken([&token] { return token; });
    WebSocketProvider& provider = WebSocketStore::GetSocketProvider("transport-4");
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";
    // Signed in, then signed out: the next connect brings no header at all.
    for (size_t round = 1; round <= 2; ++round) {
        provider.Connect(url);
        // The server adds one entry per accepted upgrade, so the size reaching the round number
        // means that this round's request has arrived.
        ASSERT_TRUE(PumpUntil([&] { return server.Authorizations.size() == round; })) << round;
        provider.Dispose();
        // The old connection must be fully closed before the same provider connects again.
        ASSERT_TRUE(PumpUntil(
            [&] { return provider.Connection()->GetState() == platform::WebSocketConnection::State::Closed; }));
        // Takes effect for the second round, where the server notes an empty string because the
        // header is missing.
        token.clear();
    }
    EXPECT_EQ(server.Authorizations, (std::vector<std::string>{"Bearer tok-0123456789abcdef", ""}));
    // Looks for the token without its "tok-" start, so a line that had cut off the prefix would
    // still be caught.
    for (const auto& line : _log) EXPECT_EQ(line.find("0123456789abcdef"), std::string::npos) << line;
}

TEST_F(WebSocketProviderTest, ClosingWhileThePeerClosesSendsNoSecondCloseFrame) {
    // libsoup answers a peer's close frame itself and complains (a critical) about a second close;
    // a dispose in the moments between the peer's close and its "closed" signal must not send one.
    static int criticals = 0;
    // The log handler captures nothing and can only reach a static. That keeps its value if the
    // test is repeated in one process, so it is reset here.
    criticals = 0;
    // The fatal flag is part of the mask because GLib otherwise passes over this handler for
    // messages marked fatal.
    const guint handler = g_log_set_handler(
        "libsoup", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
        +[](const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++criticals; }, nullptr);
    ScriptServer server;
    // This greeting tells the client side that the connection is up before it sends anything.
    server.Texts = {WriteSocketMessage(SocketConnectSuccess{})};
    server.CloseOnMessageCode = 1001;
    const int port = server.Listen();
    ASSERT_GT(port, 0);
    for (int iterations = 0; iterations < 12; ++iterations) {
        // A new name each round gives a provider without the earlier listeners, whose captured
        // flag went away with its round.
        WebSocketProvider& provider = WebSocketStore::GetSocketProvider("closing-" + std::to_string(iterations));
        bool open = false;
        provider.OnMessage.AddListener([&](const std::shared_ptr<SocketObject>& o) {
            if (o->Kind() == SocketObjectKind::SocketConnectSuccess) open = true;
        });
        provider.Connect("ws://127.0.0.1:" + std::to_string(port) + "/");
        ASSERT_TRUE(PumpUntil([&] {
            provider.DispatchMessageQueue();
            return open;
        }));
        // The server closes on the message; the dispose comes some steps of the loop later.
        provider.SendMessage(SocketConnectSuccess{});
        // Moves the dispose step by step through the closing handshake: round 0 disposes right
        // after sending, round 11 after eleven loop steps with a 200 microsecond pause each. Some
        // round should thereby fall between the peer's close frame and the "closed" signal.
        for (int i = 0; i < iterations; ++i) {
            g_main_context_iteration(_context, FALSE);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        provider.Dispose();
        // Lets the close play out, so that a complaint caused by this round is counted before the
        // next begins.
        Pump(0.02);
    }
    g_log_remove_handler("libsoup", handler);
    EXPECT_EQ(criticals, 0);
}

}  // namespace
}  // namespace remote
