// The listener's connections beyond single requests: the caps on open connections, the WebSocket
// connections a service takes (messages both ways, pings and pongs, the size cap, close codes),
// the graceful stop, and the request fields and answers that the handlers rely on.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "server/ListenerHarness.h"
#include "server/TlsTestClient.h"

namespace server::test {
namespace {

// Greets each connection, answers a text with its upper case, closes with 4000 when asked, and
// counts pongs and ends. Called on the listener's one thread; the counts are read by the test.
class EchoService final : public WebSocketService {
public:
    std::atomic<int> Accepted{0};
    std::atomic<int> Closed{0};
    std::atomic<int> Pongs{0};

    // Small values keep the test quick: a 2000-byte message breaks the cap, and a ping is due well
    // within a 5 second wait.
    WebSocketOptions Options() const override { return {.MaxMessageBytes = 1024, .PingSeconds = 1}; }

    // A returned response refuses the upgrade and is sent as an ordinary HTTP answer; an empty
    // result lets the connection go on to Opened.
    std::optional<ApiResponse> Admit(const ApiRequest& request) override {
        if (request.Origin == "https://elsewhere.example") return ApiResponse::Forbidden("not from this site");
        return std::nullopt;
    }
    void Opened(const ApiRequest& request, std::shared_ptr<WebSocket> socket) override {
        ++Accepted;
        // The text callback holds the connection weakly, so the strong reference kept for the
        // connection's life sits in one place, the Closed callback below. Dropping that one is
        // then enough for the service to let go.
        std::weak_ptr<WebSocket> weak = socket;
        socket->Listen({.Text =
                            [weak](std::string_view text) {
                                auto held = weak.lock();
                                if (!held) return;
                                if (text == "close-me") {
                                    held->Close(4000, "asked to");
                                    return;
                                }
                                if (text == "two-then-close") {
                                    // Queued messages go out before the close frame.
                                    held->SendText("one");
                                    held->SendText(std::string(1000, 't'));
                                    // Close comes after two texts and before a third, so the
                                    // client must see "one", the long text and the close frame,
                                    // but not "never".
                                    held->Close(4001, "after two");
                                    held->SendText("never");
                                    return;
                                }
                                std::string upper(text);
                                std::transform(upper.begin(), upper.end(), upper.begin(),
                                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                                held->SendText(upper);
                            },
                        .Pong = [this]() { ++Pongs; },
                        .Closed = [this, socket]() mutable {
                            ++Closed;
                            // Let go of the connection, as a service does when it ends.
                            socket.reset();
                        }});
        // Sent once the callbacks are in place. Tests read this greeting first, so that later text
        // frames are replies to what they sent.
        socket->SendText("welcome " + request.RemoteAddress);
    }
};

// Fills the cap of 3 with complete TLS connections, checks that a fourth is turned away while the
// three still work, then frees one slot and gets in again.
TEST(Listener, ConnectionsOverTheCapPerAddressAreClosedAtOnce) {
    ListenerSetup setup;
    setup.Threads = 2;
    setup.Limits.MaxConnectionsPerAddress = 3;
    setup.Routes = [](Router& router) { router.Add("GET", "/echo", [](ApiRequest&) { return ApiResponse::Text("here"); }); };
    ListenerHarness listener(setup);
    ASSERT_TRUE(listener.Started()) << listener.StartError();
    std::vector<std::unique_ptr<TlsTestClient>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(TlsTestClient::Connect(listener.Port(), listener.CaFile()));
        ASSERT_TRUE(open.back());
    }
    // Counted across both threads: the fourth is closed before its handshake.
    auto over = TlsTestClient::ConnectTcp(listener.Port());
    ASSERT_TRUE(over);
    const int64_t start = SteadyNowMs();
    EXPECT_FALSE(over->Handshake(listener.CaFile(), 5000));
    // The handshake may wait 5000 ms, so failing in under 4000 ms shows that the listener closed
    // the connection and the wait did not just run out.
    EXPECT_LT(SteadyNowMs() - start, 4000);
    for (auto& client : open) {
        ASSERT_TRUE(client->Send(RequestText("GET", "/echo")));
        auto answer = client->ReadAnswer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, 200);
    }
    // A slot comes back when its connection ends.
    open.pop_back();
    EXPECT_TRUE(Eventually(
        [&] {
            auto again = TlsTestClient::Connect(listener.Port(), listener.CaFile(), 2000);
            if (!again || !again->Send(RequestText("GET", "/echo"))) return false;
            auto answer = again->ReadAnswer(2000);
            return answer && answer->Status == 200;
        },
        5000));
}

// Walks through refusal, greeting, echo, ping and the size cap, then two closes started by the
// service. Three connections in all are upgraded, which the counts at the end rely on.
TEST(Listener, WebSocketsCarryTextPingsAndCloseCodes) {
    auto service = std::make_shared<EchoService>();
    ListenerSetup setup;
    setup.WebSockets = service;
    setup.Routes = [](Router& router) { router.Add("GET", "/other", [](ApiRequest&) { return ApiResponse::Text("plain"); }); };
    ListenerHarness listener(setup);
    ASSERT_TRUE(listener.Started()) << listener.StartError();

    // The service's refusal is an HTTP answer; a path without a service is an ordinary request.
    {
        auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
        ASSERT_TRUE(client);
        // This origin is the one EchoService::Admit refuses.
        auto refused = client->UpgradeWebSocket("/ws", "Origin: https://elsewhere.example\r\n");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Status, 403);
        auto plain = TlsTestClient::Connect(listener.Port(), listener.CaFile());
        ASSERT_TRUE(plain);
        // The handler offers a service for "/ws" alone, so an upgrade request for this path goes
        // to the router and gets its plain answer.
        auto routed = plain->UpgradeWebSocket("/other");
        ASSERT_TRUE(routed);
        EXPECT_EQ(routed->Status, 200);
        EXPECT_EQ(routed->Body, "plain");
    }
    // Neither request above may have reached Opened.
    EXPECT_EQ(service->Accepted.load(), 0);

    auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(client);
    auto upgraded = client->UpgradeWebSocket("/ws");
    ASSERT_TRUE(upgraded);
    ASSERT_EQ(upgraded->Status, 101);
    // The accept value is computed from the key the client sent, so this constant holds for the
    // key that UpgradeWebSocket uses and must change with it.
    EXPECT_EQ(upgraded->Header("sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // Frame numbers are the protocol's opcodes: 1 is text, 8 close, 9 ping and 10 pong.
    auto greeting = client->ReadFrameOf(1);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->Payload, "welcome 127.0.0.1");
    ASSERT_TRUE(client->SendFrame(1, "hello"));
    auto echo = client->ReadFrameOf(1);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->Payload, "HELLO");
    // The service pings every second; our pong is reported.
    auto ping = client->ReadFrame(5000);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->Opcode, 9);
    // A pong has to carry the payload of the ping it answers, so the received bytes are sent back
    // unchanged.
    ASSERT_TRUE(client->SendFrame(10, ping->Payload));
    EXPECT_TRUE(Eventually([&] { return service->Pongs.load() >= 1; }, 3000));
    // A message over the cap closes the connection with 1009.
    ASSERT_TRUE(client->SendFrame(1, std::string(2000, 'x')));
    auto tooBig = client->ReadFrameOf(8);
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->CloseCode(), 1009);
    // The test sends no close frame back here, and the connection must still end within the wait.
    EXPECT_TRUE(client->ClosedWithin(7000));

    // The service's own close reaches the client with its code and reason.
    auto second = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(second);
    ASSERT_EQ(second->UpgradeWebSocket("/ws")->Status, 101);
    ASSERT_TRUE(second->ReadFrameOf(1));
    ASSERT_TRUE(second->SendFrame(1, "close-me"));
    auto closing = second->ReadFrameOf(8);
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->CloseCode(), 4000);
    EXPECT_EQ(closing->CloseReason(), "asked to");
    // A close payload starts with a two-byte code, followed by the reason. Sending back the first
    // two bytes confirms the code without repeating the text.
    ASSERT_TRUE(second->SendFrame(8, closing->Payload.substr(0, 2)));
    EXPECT_TRUE(second->ClosedWithin(7000));

    // What was queued before Close goes out first; what comes after it does not.
    auto third = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(third);
    ASSERT_EQ(third->UpgradeWebSocket("/ws")->Status, 101);
    ASSERT_TRUE(third->ReadFrameOf(1));
    ASSERT_TRUE(third->SendFrame(1, "two-then-close"));
    auto one = third->ReadFrameOf(1);
    auto two = third->ReadFrameOf(1);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->Payload, "one");
    EXPECT_EQ(two->Payload, std::string(1000, 't'));
    // Reads the next frame whatever its kind, so a text sent after Close would show up here in
    // place of the close frame.
    auto last = third->ReadFrame();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Opcode, 8);
    EXPECT_EQ(last->CloseCode(), 4001);
    ASSERT_TRUE(third->SendFrame(8, last->Payload.substr(0, 2)));
    EXPECT_TRUE(third->ClosedWithin(7000));

    // Each connection's end is told once.
    EXPECT_TRUE(Eventually([&] { return service->Closed.load() == 3; }, 7000));
    // Gives a wrongly repeated end time to arrive before the counts are read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(service->Accepted.load(), 3);
    EXPECT_EQ(service->Closed.load(), 3);
}

// Stops the listener while it has three kinds of connection: an open WebSocket, one idle after a
// finished request, and one whose request is still running. Each must end in its own way within
// the stop limit.
TEST(Listener, StopClosesWebSocketsWith1001AndFinishesRunningRequests) {
    auto service = std::make_shared<EchoService>();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    ListenerSetup setup;
    // Longer than the 800 ms that the slow route takes, so its request can finish within the
    // limit.
    setup.Limits.StopSeconds = 2;
    setup.WebSockets = service;
    setup.Routes = [entered](Router& router) {
        router.Add("GET", "/echo", [](ApiRequest&) { return ApiResponse::Text("here"); });
        router.Add("GET", "/slow", [entered](ApiRequest&) {
            *entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            return ApiResponse::Text("slow done");
        });
    };
    ListenerHarness listener(setup);
    ASSERT_TRUE(listener.Started()) << listener.StartError();

    auto socket = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(socket);
    ASSERT_EQ(socket->UpgradeWebSocket("/ws")->Status, 101);
    ASSERT_TRUE(socket->ReadFrameOf(1));
    auto idle = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(idle);
    // A finished exchange leaves this connection open with nothing to do, which is the state the
    // stop should find it in.
    ASSERT_TRUE(idle->Send(RequestText("GET", "/echo")));
    ASSERT_TRUE(idle->ReadAnswer());

    auto slow = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(slow);
    ASSERT_TRUE(slow->Send(RequestText("GET", "/slow")));
    // The flag is set inside the slow handler, so Stop is called while that request is running and
    // not before it was read.
    ASSERT_TRUE(Eventually([&] { return entered->load(); }, 5000));
    std::optional<WebSocketFrame> goodbye;
    // The WebSocket client answers the close frame as a browser does.
    std::thread webSocketClient([&]() {
        goodbye = socket->ReadFrameOf(8, 8000);
        if (goodbye) socket->SendFrame(8, goodbye->Payload.substr(0, 2));
    });
    const int64_t start = SteadyNowMs();
    listener.Listener().Stop();
    const int64_t stopped = SteadyNowMs() - start;
    webSocketClient.join();
    // The limit is 2 seconds and one more is allowed for slack, so Stop must return in under 3000
    // ms.
    EXPECT_LT(stopped, (setup.Limits.StopSeconds + 1) * 1000);

    auto answer = slow->ReadAnswer(3000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status, 200);
    EXPECT_EQ(answer->Body, "slow done");
    // Its connection closes after the answer.
    EXPECT_TRUE(slow->ClosedWithin(2000));
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->CloseCode(), 1001);
    EXPECT_EQ(goodbye->CloseReason(), "service stopping");
    EXPECT_TRUE(idle->ClosedWithin(2000));
    // Read without waiting: the end of the connection must have been reported by the time Stop and
    // the client thread are done.
    EXPECT_EQ(service->Closed.load(), 1);
    // A second stop changes nothing.
    listener.Listener().Stop();
}

// What the handler saw of the last request.
struct SeenRequest {
    // Guards the request, which is written on a listener thread and read on the test's thread.
    std::mutex Lock;
    ApiRequest Last;
};

// Sends raw requests over one kept-open connection and compares what the handler recorded, then
// checks file answers for length and content.
TEST(Listener, RequestFieldsAndAnswersAreWhatHandlersExpect) {
    auto seen = std::make_shared<SeenRequest>();
    ListenerSetup setup;
    ListenerHarness* self = nullptr;
    // Captured by reference because the harness makes its folder after the routes are described.
    // It is filled in before the first "/slice" request, and being declared before the listener it
    // outlives the routes that use it.
    std::string folder;
    setup.Routes = [seen, &folder](Router& router) {
        router.Add("GET", "/fields/{*}", [seen](ApiRequest& request) {
            std::lock_guard lock(seen->Lock);
            seen->Last = request;
            return ApiResponse::Text("seen");
        });
        router.Add("GET", "/slice", [&folder](ApiRequest& request) {
            ApiResponse response;
            response.ContentType = "application/octet-stream";
            // A missing parameter counts as 0.
            const int64_t offset = std::stoll(std::string(request.QueryValue("offset").value_or("0")));
            const int64_t length = std::stoll(std::string(request.QueryValue("length").value_or("0")));
            // The handler just names a range of the file; reading and sending it is left to the
            // listener.
            response.File = FileSlice{folder + "/data.bin", offset, length};
            response.Status = 206;
            return response;
        });
    };
    ListenerHarness listener(setup);
    self = &listener;
    ASSERT_TRUE(listener.Started()) << listener.StartError();
    folder = self->Folder();
    std::string data(300000, '\0');
    // Letters advance by 7 and repeat every 26 bytes: index 3 gives 21, 'v', and index 4 gives 28
    // % 26 = 2, 'c'. A slice read from a slightly wrong offset therefore differs from the expected
    // text.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + (i * 7) % 26);
    // The unnamed stream is destroyed at the end of the statement, so the file is complete before
    // it is asked for.
    std::ofstream(folder + "/data.bin", std::ios::binary) << data;

    auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(client);
    struct PathCase {
        std::string Target;
        int Status;
        std::string Path;
    };
    // Escaped spaces and UTF-8 bytes arrive decoded. An escaped slash in either letter case, a
    // broken escape and an escaped zero byte get 400, and a broken escape in the query does too.
    const std::vector<PathCase> paths = {
        {"/fields/a%20b/%C3%A9", 200, "/fields/a b/\xc3\xa9"},
        {"/fields/a%2Fb", 400, ""},
        {"/fields/a%2fb", 400, ""},
        {"/fields/a%zzb", 400, ""},
        {"/fields/a%00b", 400, ""},
        {"/fields/x?q=%zz", 400, ""},
    };
    // The cases share one connection, so a 400 for a bad target must leave it usable for the next
    // request.
    for (const PathCase& c : paths) {
        ASSERT_TRUE(client->Send(RequestText("GET", c.Target)));
        auto answer = client->ReadAnswer();
        ASSERT_TRUE(answer) << c.Target;
        EXPECT_EQ(answer->Status, c.Status) << c.Target;
        EXPECT_EQ(answer->Header("x-content-type-options"), "nosniff") << c.Target;
        EXPECT_EQ(answer->Header("server"), "stepback-service") << c.Target;
        if (c.Status == 200) {
            std::lock_guard lock(seen->Lock);
            EXPECT_EQ(seen->Last.Path, c.Path);
        }
    }
    // The query is split before it is decoded, so "%26" becomes part of the value "v&w" instead of
    // starting a new item. "flag" has no '=' and lands among the bare items, and '+' becomes a
    // space. The upgrade header is recorded, but the path has no service, so the request is still
    // routed.
    ASSERT_TRUE(client->Send("GET /fields/q?k=v%26w&flag&s=a+b HTTP/1.1\r\nHost: localhost:8443\r\n"
                             "Authorization: Bearer t1\r\nRange: bytes=0-1\r\nOrigin: https://localhost\r\n"
                             "Content-Type: text/plain\r\nUpgrade: websocket\r\n\r\n"));
    ASSERT_EQ(client->ReadAnswer()->Status, 200);
    {
        std::lock_guard lock(seen->Lock);
        const ApiRequest& request = seen->Last;
        EXPECT_EQ(request.Method, "GET");
        EXPECT_EQ(request.QueryValue("k").value_or(""), "v&w");
        EXPECT_EQ(request.QueryValue("s").value_or(""), "a b");
        EXPECT_EQ(request.BareQueryItems, std::vector<std::string>{"flag"});
        EXPECT_EQ(request.Host, "localhost:8443");
        EXPECT_EQ(request.Authorization, "Bearer t1");
        EXPECT_EQ(request.Range, "bytes=0-1");
        EXPECT_EQ(request.Origin, "https://localhost");
        EXPECT_EQ(request.ContentType, "text/plain");
        EXPECT_TRUE(request.WebSocketUpgrade);
        EXPECT_EQ(request.RemoteAddress, "127.0.0.1");
        EXPECT_TRUE(request.FromLoopback);
    }
    // A Host with other characters is not passed on.
    ASSERT_TRUE(client->Send("GET /fields/h HTTP/1.1\r\nHost: evil.example/<script>\r\n\r\n"));
    ASSERT_EQ(client->ReadAnswer()->Status, 200);
    {
        std::lock_guard lock(seen->Lock);
        EXPECT_EQ(seen->Last.Host, "");
        // The previous request on this connection asked for an upgrade, and that must not carry
        // over to this one.
        EXPECT_FALSE(seen->Last.WebSocketUpgrade);
    }

    // File slices, small and larger than one piece, come from the file as asked.
    struct SliceCase {
        int64_t Offset, Length;
    };
    // The last case asks for 100 bytes from 299990 in a file of 300000. substr stops at the end,
    // so the expected body is the 10 bytes that exist.
    for (const SliceCase& c : std::vector<SliceCase>{{3, 5}, {1000, 250000}, {299990, 100}}) {
        const std::string target = "/slice?offset=" + std::to_string(c.Offset) + "&length=" + std::to_string(c.Length);
        ASSERT_TRUE(client->Send(RequestText("GET", target)));
        auto answer = client->ReadAnswer();
        ASSERT_TRUE(answer) << target;
        EXPECT_EQ(answer->Status, 206);
        EXPECT_EQ(answer->Body, data.substr(static_cast<size_t>(c.Offset), static_cast<size_t>(c.Length))) << target;
    }
    // HEAD tells the length and sends no body: the next answer on the connection reads cleanly.
    ASSERT_TRUE(client->Send(RequestText("HEAD", "/slice?offset=0&length=4000")));
    auto head = client->ReadAnswer(5000, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Header("content-length"), "4000");
    ASSERT_TRUE(client->Send(RequestText("GET", "/slice?offset=0&length=4")));
    auto after = client->ReadAnswer();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Body, data.substr(0, 4));
    // Bytes left over here would mean that an answer was longer than it said.
    EXPECT_TRUE(client->Pending().empty());
}

// Collects streamed body pieces; refuses a body that carries "STOP".
class CollectingSink final : public BodySink {
public:
    explicit CollectingSink(std::shared_ptr<std::atomic<int>> finished) : _finished(std::move(finished)) {}
    Outcome<Done> Append(std::string_view bytes) override {
        _bytes.append(bytes);
        ++Pieces;
        // The search covers everything collected so far, so a "STOP" split over two pieces is
        // found as well.
        if (_bytes.find("STOP") != std::string::npos) return Refusal{422, "stopped"};
        return Done{};
    }
    Outcome<Done> Finish() override {
        // The count lives outside the sink, so the test can read it without reaching the sink
        // itself.
        ++*_finished;
        return Done{};
    }
    const std::string& Bytes() const { return _bytes; }
    int Pieces = 0;

private:
    std::string _bytes;
    std::shared_ptr<std::atomic<int>> _finished;
};

// Sends one body that the sink takes whole and one it refuses, and uses the Finish and Answer
// counts to show that the refused one went no further.
TEST(Listener, StreamedBodiesReachTheSinkInPiecesAndItsRefusalEndsTheConnection) {
    auto finished = std::make_shared<std::atomic<int>>(0);
    ListenerSetup setup;
    setup.Routes = [finished](Router& router) {
        RouteOptions options;
        // 1 << 20 is 1048576 bytes, which leaves room for the 500000 sent below.
        options.BodyLimit = 1 << 20;
        options.MakeSink = [finished](const ApiRequest&) { return std::make_unique<CollectingSink>(finished); };
        router.AddStreamed("POST", "/stream", options, [](ApiRequest& request, BodySink& sink) {
            // The cast holds because this route's MakeSink makes nothing but CollectingSink
            // objects.
            auto& collected = static_cast<CollectingSink&>(sink);
            // The bytes must be in the sink and not also in the request's Body.
            const bool sameBytes = collected.Bytes().size() == 500000 && request.Body.empty();
            return ApiResponse::Text(std::to_string(collected.Bytes().size()) + (sameBytes ? " ok" : " wrong") +
                                     (collected.Pieces > 1 ? " pieces" : " whole"));
        });
    };
    ListenerHarness listener(setup);
    ASSERT_TRUE(listener.Started()) << listener.StartError();
    auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Send("POST /stream HTTP/1.1\r\nHost: localhost\r\nContent-Length: 500000\r\n\r\n"));
    // 50 sends of 10000 bytes make up the 500000 announced in Content-Length.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(client->Send(std::string(10000, 'd')));
    auto answer = client->ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Body, "500000 ok pieces");
    EXPECT_EQ(finished->load(), 1);

    auto refused = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(refused);
    // Announces 500000 bytes but sends 4, so the refusal has to come without waiting for the rest.
    // The connection cannot be used again, as the unsent body would be mistaken for a next
    // request.
    ASSERT_TRUE(refused->Send("POST /stream HTTP/1.1\r\nHost: localhost\r\nContent-Length: 500000\r\n\r\nSTOP"));
    auto stopped = refused->ReadAnswer();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->Status, 422);
    EXPECT_TRUE(refused->ClosedWithin(3000));
    // Still 1 from the first upload: the refused body did not reach Finish, nor, by the next
    // check, the handler's Answer.
    EXPECT_EQ(finished->load(), 1);
    EXPECT_EQ(listener.Answers(), 1);
}

}  // namespace
}  // namespace server::test
