// The service's HTTP and WebSocket transport as a client on the wire sees it: no descriptor left
// behind by clients that close, slow senders dropped at their deadlines, refused heads answered
// before any body byte, connection caps, a graceful stop, WebSocket messages, pings and close
// codes, and the request fields and answers the handlers rely on.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "server/CommandLine.h"
#include "server/ListenerHarness.h"
#include "server/ServiceHarness.h"
#include "server/TlsTestClient.h"

namespace server::test {
namespace {

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Routes for the listener tests: an echo of the body's size, a GET-only path, a route whose check
// wants a token, and a small body limit.
void EchoRoutes(Router& router) {
    router.Add("POST", "/echo", [](ApiRequest& request) { return ApiResponse::Text(std::to_string(request.Body.size())); },
               RouteOptions{.BodyLimit = 100000, .Check = {}, .MakeSink = {}});
    router.Add("GET", "/echo", [](ApiRequest&) { return ApiResponse::Text("here"); });
    router.Add("GET", "/only-get", [](ApiRequest&) { return ApiResponse::Text("got"); });
    router.Add("POST", "/small", [](ApiRequest& request) { return ApiResponse::Text(std::to_string(request.Body.size())); },
               RouteOptions{.BodyLimit = 100, .Check = {}, .MakeSink = {}});
    RouteOptions guarded;
    guarded.Check = [](const ApiRequest& request) -> std::optional<ApiResponse> {
        if (request.Authorization == "Bearer good") return std::nullopt;
        return ApiResponse::Forbidden("not yours");
    };
    router.Add("POST", "/guarded", [](ApiRequest&) { return ApiResponse::Text("in"); }, guarded);
}

TEST(Transport, ClientClosedKeepAliveConnectionsLeaveNoDescriptorBehind) {
    ServiceHarness service;
    ASSERT_TRUE(service.Started()) << service.StartError();
    const int port = service.Running().ApiPort();
    const std::string ca = service.Running().CaCertificateFile();
    const std::string request = RequestText("GET", "/Workout/api/workout/categories");
    auto once = [&]() {
        auto client = TlsTestClient::Connect(port, ca);
        if (!client || !client->Send(request)) return false;
        auto answer = client->ReadAnswer();
        // The client closes its end at once, as curl does after one request.
        return answer && answer->Status == 200 && answer->Header("connection") != "close";
    };
    // The first requests open what stays open for good (the workers' database statements).
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(once());
    const int baseline = OpenDescriptors();

    constexpr int Clients = 4;
    constexpr int RequestsEach = 2500;
    std::atomic<int> failed = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&]() {
            for (int i = 0; i < RequestsEach; ++i)
                if (!once()) ++failed;
        });
    for (auto& client : clients) client.join();
    EXPECT_EQ(failed.load(), 0);
    // The service closes each socket when it notices the client's end, which takes a moment.
    EXPECT_TRUE(Eventually([&] { return OpenDescriptors() <= baseline + 2; }, 10000))
        << OpenDescriptors() << " descriptors open, " << baseline << " before " << Clients * RequestsEach
        << " requests";
}

TEST(Transport, SlowSendersAreDroppedAtTheirDeadlines) {
    ListenerSetup setup;
    setup.Limits.HeaderSeconds = 2;
    setup.Limits.BodyIdleSeconds = 1;
    setup.Limits.BodyMinBytesPerSecond = 1000;
    setup.Limits.KeepAliveSeconds = 1;
    setup.Routes = EchoRoutes;
    ListenerHarness listener(setup);
    ASSERT_TRUE(listener.Started()) << listener.StartError();

    // A head that comes one byte a second ends at the head's deadline.
    {
        auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
        ASSERT_TRUE(client);
        const std::string head = RequestText("GET", "/echo", "X-Padding: " + std::string(20, 'x') + "\r\n");
        const int64_t start = SteadyNowMs();
        bool closed = false;
        for (size_t i = 0; i < head.size() && !closed; ++i) {
            if (!client->Send(head.substr(i, 1))) break;
            closed = client->ClosedWithin(1000);
        }
        const int64_t elapsed = SteadyNowMs() - start;
        EXPECT_TRUE(closed);
        EXPECT_GE(elapsed, 1500);
        EXPECT_LT(elapsed, 10000);
    }
    // A body trickled below the least rate ends once the body's idle time has passed.
    {
        auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->Send("POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: 50000\r\n\r\n"));
        const int64_t start = SteadyNowMs();
        bool closed = false;
        while (!closed && SteadyNowMs() - start < 15000) {
            if (!client->Send(std::string(10, 'b'))) break;
            closed = client->ClosedWithin(100);
        }
        EXPECT_TRUE(closed);
        EXPECT_GE(SteadyNowMs() - start, 900);
    }
    // A body that keeps above the rate may take longer than the idle time.
    {
        auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->Send("POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: 30000\r\n\r\n"));
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(client->Send(std::string(3000, 'c')));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        auto answer = client->ReadAnswer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, 200);
        EXPECT_EQ(answer->Body, "30000");
    }
    EXPECT_EQ(listener.Answers(), 1);
    // An idle kept-alive connection closes after the keep-alive time.
    {
        auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->Send(RequestText("GET", "/echo")));
        auto answer = client->ReadAnswer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, 200);
        const int64_t start = SteadyNowMs();
        EXPECT_TRUE(client->ClosedWithin(8000));
        EXPECT_GE(SteadyNowMs() - start, 800);
    }
}

TEST(Transport, RefusedHeadsAreAnsweredBeforeTheBodyAndTheConnectionCloses) {
    ListenerSetup setup;
    setup.Routes = EchoRoutes;
    ListenerHarness listener(setup);
    ASSERT_TRUE(listener.Started()) << listener.StartError();
    struct Case {
        std::string Head;
        int Status;
    };
    const std::vector<Case> cases = {
        {"POST /nowhere HTTP/1.1\r\nHost: localhost\r\nContent-Length: 50\r\n\r\n", 404},
        {"POST /only-get HTTP/1.1\r\nHost: localhost\r\nContent-Length: 50\r\n\r\n", 405},
        {"POST /small HTTP/1.1\r\nHost: localhost\r\nContent-Length: 101\r\n\r\n", 413},
        {"POST /guarded HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer forged\r\nContent-Length: 50\r\n\r\n",
         403},
        // A client that waits for 100 Continue gets the refusal instead.
        {"POST /small HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5000\r\nExpect: 100-continue\r\n\r\n", 413},
    };
    for (const Case& c : cases) {
        auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
        ASSERT_TRUE(client);
        const std::string& head = c.Head;
        ASSERT_TRUE(client->Send(head));
        auto answer = client->ReadAnswer(5000);
        ASSERT_TRUE(answer) << head;
        EXPECT_EQ(answer->Status, c.Status) << head;
        EXPECT_EQ(answer->Header("connection"), "close") << head;
        // The body is never sent, and the server does not wait for it.
        EXPECT_TRUE(client->ClosedWithin(3000)) << head;
    }
    // A chunked body that passes the limit is refused as it passes it.
    {
        auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->Send("POST /small HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"));
        ASSERT_TRUE(client->Send("40\r\n" + std::string(64, 'a') + "\r\n40\r\n" + std::string(64, 'a') + "\r\n"));
        auto answer = client->ReadAnswer(5000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status, 413);
        EXPECT_TRUE(client->ClosedWithin(3000));
    }
    EXPECT_EQ(listener.Answers(), 0);
    // A refusal without a body keeps the connection for the next request, and an admitted body
    // (here after 100 Continue) reaches the handler.
    auto client = TlsTestClient::Connect(listener.Port(), listener.CaFile());
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Send(RequestText("GET", "/nowhere")));
    auto missing = client->ReadAnswer();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Status, 404);
    ASSERT_TRUE(client->Send("POST /guarded HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer good\r\n"
                             "Content-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(client->Send("hello"));
    auto admitted = client->ReadAnswer();
    ASSERT_TRUE(admitted);
    EXPECT_EQ(admitted->Status, 200);
    EXPECT_EQ(admitted->Body, "in");
    EXPECT_EQ(listener.Answers(), 1);
}

TEST(Transport, LimitFlagsReachBothListenersOfTheService) {
    auto line = CommandLine::Parse({"--header-timeout", "1", "--body-timeout", "4", "--keepalive-timeout", "5",
                                    "--stop-timeout", "6", "--max-connections", "50", "--max-connections-per-address",
                                    "2"});
    ASSERT_TRUE(line.Ok()) << line.Error();
    const HttpLimits& limits = line.Value().Options.Limits;
    EXPECT_EQ(limits.HeaderSeconds, 1);
    EXPECT_EQ(limits.BodyIdleSeconds, 4);
    EXPECT_EQ(limits.KeepAliveSeconds, 5);
    EXPECT_EQ(limits.StopSeconds, 6);
    EXPECT_EQ(limits.MaxConnections, 50);
    EXPECT_EQ(limits.MaxConnectionsPerAddress, 2);
    for (const auto& refused : std::vector<std::vector<std::string>>{
             {"--header-timeout", "0"}, {"--keepalive-timeout", "x"}, {"--max-connections", "-1"},
             {"--max-connections-per-address"}}) {
        EXPECT_FALSE(CommandLine::Parse(refused).Ok()) << refused[0];
    }
    EXPECT_NE(CommandLine::Usage().find("--max-connections-per-address"), std::string::npos);

    ServiceHarness service([&](ServiceOptions& options) { options.Limits = limits; });
    ASSERT_TRUE(service.Started()) << service.StartError();
    const std::string ca = service.Running().CaCertificateFile();
    for (const int port : {service.Running().ApiPort(), service.Running().Port()}) {
        // The third connection from one address is closed as it is accepted.
        auto first = TlsTestClient::Connect(port, ca);
        auto second = TlsTestClient::Connect(port, ca);
        ASSERT_TRUE(first && second) << port;
        auto third = TlsTestClient::ConnectTcp(port);
        ASSERT_TRUE(third);
        EXPECT_FALSE(third->Handshake(ca, 3000)) << port;
        first.reset();
        second.reset();
        // A client that connects and says nothing is dropped at the head's deadline (its slot
        // comes back once the service noticed the others' ends).
        std::unique_ptr<TlsTestClient> silent;
        ASSERT_TRUE(Eventually([&] { return (silent = TlsTestClient::Connect(port, ca, 1000)) != nullptr; }, 3000));
        const int64_t start = SteadyNowMs();
        EXPECT_TRUE(silent->ClosedWithin(6000)) << port;
        EXPECT_GE(SteadyNowMs() - start, 500) << port;
    }
}

}  // namespace
}  // namespace server::test
