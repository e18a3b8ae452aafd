// The stepback-service program itself on SIGTERM, as a system's service manager stops it: a
// connected signalling WebSocket is told 1001, and the program ends by itself, soon and cleanly.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "server/TlsTestClient.h"
#include "support/ChildProcess.h"

namespace server::test {
namespace {

namespace fs = std::filesystem;

class ServiceStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/stepback-service-stop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _folder = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(_folder, ec);
    }

    fs::path _folder;
};

TEST_F(ServiceStopTest, SigtermTellsWebSocketsGoingAwayAndEndsTheProgram) {
    const fs::path data = _folder / "data";
    ::test::support::ChildProcess service(STEPBACK_SERVICE_BINARY,
                                        {"--data", data.string(), "--host", "127.0.0.1", "--api-port", "0", "--port",
                                         "0", "--no-sample-media", "--stop-timeout", "2"},
                                        _folder / "service.log");
    ASSERT_TRUE(service.Started());
    // The first start makes the certificates and the database; the ports are in the log then.
    const std::regex ports("API on port ([0-9]+), pairing on port ([0-9]+)");
    std::smatch found;
    std::string log;
    const int64_t deadline = SteadyNowMs() + 60000;
    while (SteadyNowMs() < deadline && service.Running()) {
        log = service.Output();
        if (std::regex_search(log, found, ports)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(std::regex_search(log, found, ports)) << log;
    const int pairingPort = std::stoi(found[2].str());
    const std::string caFile = (data / "tls" / "ca.pem").string();

    auto socket = TlsTestClient::Connect(pairingPort, caFile);
    ASSERT_TRUE(socket);
    auto upgraded = socket->UpgradeWebSocket("/");
    ASSERT_TRUE(upgraded);
    ASSERT_EQ(upgraded->Status, 101);
    // The relay's greeting.
    ASSERT_TRUE(socket->ReadFrameOf(1, 5000));

    const int64_t start = SteadyNowMs();
    service.Signal(SIGTERM);
    auto goodbye = socket->ReadFrameOf(8, 5000);
    ASSERT_TRUE(goodbye) << service.Output();
    EXPECT_EQ(goodbye->CloseCode(), 1001);
    socket->SendFrame(8, goodbye->Payload.substr(0, 2));
    const auto status = service.Wait(10);
    ASSERT_TRUE(status) << "still running 10 s after SIGTERM\n" << service.Output();
    EXPECT_EQ(::test::support::ExitCode(*status), 0) << service.Output();
    // The stop timeout plus the time to join the threads and close the database.
    EXPECT_LT(SteadyNowMs() - start, 5000);
    EXPECT_TRUE(service.OutputContains("stepback-service: stopped")) << service.Output();
}

}  // namespace
}  // namespace server::test
