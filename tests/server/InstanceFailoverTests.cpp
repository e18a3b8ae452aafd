// Two stepback-service programs on one PostgreSQL database behind HAProxy, as a deployment runs
// them: a sign-in, a comment and a like go through the balancer to whichever instance it picks, and
// when one instance is killed the clients go on through the other with nothing committed lost.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "server/FormCodec.h"
#include "server/HttpsClient.h"
#include "server/TestStore.h"
#include "service/Json.h"
#include "service/User.h"
#include "support/ChildProcess.h"

namespace server::test {
namespace {

namespace fs = std::filesystem;
using ::test::support::ChildProcess;

// A port nothing listens on now, for HAProxy's front end.
int FreePort() {
    // The address starts zeroed, so the port asked for is 0 and bind has the system pick an unused
    // one. getsockname then reads that choice back into the same struct.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    // The port sits in the struct in network byte order and must be turned round before it can be
    // printed into a configuration or URL.
    return ntohs(address.sin_port);
}

// The API port from the program's log, once it is listening; 0 when it never says.
int ApiPortOf(ChildProcess& program) {
    // The program is started with port 0, so its log is where the real number appears. The pattern
    // wants the pairing part too: from "API on port 41001, pairing on port 41002" it takes 41001,
    // and a line still half written cannot yield a cut-off number.
    const std::regex ports("API on port ([0-9]+), pairing on port ([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A program that has exited ends the wait at once, so a failed start does not use up the full
    // minute.
    while (std::chrono::steady_clock::now() < deadline && program.Running()) {
        std::smatch found;
        // The match keeps iterators into the searched text, so the log is held in a named string
        // that lives until the number is taken out.
        const std::string log = program.Output();
        if (std::regex_search(log, found, ports)) return std::stoi(found[1].str());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// Holds the parts the two programs share, a database and a folder, and the three processes. A skip
// or failure in SetUp keeps the test body from running, but TearDown still runs, so it has to cope
// with members that were not set.
class InstanceFailover : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestStore::Postgres()) GTEST_SKIP() << "several instances share a database server: the PostgreSQL run";
        if (!fs::exists("/usr/sbin/haproxy")) {
            // With CI set to "true" a missing HAProxy is a failure, so that run cannot pass by
            // quietly skipping the test. Elsewhere it is a skip.
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "HAProxy is not installed";
            GTEST_SKIP() << "HAProxy is not installed (scripts/install-deps installs it)";
        }
        std::string pattern = (fs::temp_directory_path() / "stepback-failover-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, which is why it gets the string's own
        // writable buffer.
        _folder = mkdtemp(pattern.data());
        store = TestStore::Make();
        ASSERT_EQ(store->Error(), "");
    }
    void TearDown() override {
        // The processes are let go before the folder that holds their data and logs is deleted.
        // Resetting a pointer that was not set does nothing.
        balancer.reset();
        second.reset();
        first.reset();
        std::error_code ec;
        // The folder name is empty when SetUp skipped before making it. The error code overload
        // does not throw, so leftovers do not fail the test.
        if (!_folder.empty()) fs::remove_all(_folder, ec);
    }

    // Starts one service program. Data folder and log are named after the instance, while the
    // database and the "files" folder are the same for both, which lets one instance carry on from
    // the other's state. Both ports are 0 so that instances do not collide, and extra arguments go
    // last.
    std::unique_ptr<ChildProcess> Instance(const std::string& name, const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments = {"--data", (_folder / name).string(), "--host", "127.0.0.1",
                                              "--api-port", "0", "--port", "0", "--no-sample-media",
                                              "--database", store->Url(), "--shared-files", (_folder / "files").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return std::make_unique<ChildProcess>(STEPBACK_SERVICE_BINARY, arguments, _folder / (name + ".log"));
    }

    fs::path _folder;
    std::unique_ptr<TestStore> store;
    std::unique_ptr<ChildProcess> first;
    std::unique_ptr<ChildProcess> second;
    std::unique_ptr<ChildProcess> balancer;
};

TEST_F(InstanceFailover, ClientsGoOnThroughTheOtherInstanceAndNothingCommittedIsLost) {
    first = Instance("a");
    const int firstPort = ApiPortOf(*first);
    ASSERT_NE(firstPort, 0) << first->Output();
    // One certificate for both, as clients reach them under one name.
    const fs::path tls = _folder / "a" / "tls";
    // The second start has to wait for the first one's port, because it is given certificate files
    // from the first instance's folder.
    second = Instance("b", {"--cert", (tls / "server.pem").string(), "--key", (tls / "server-key.pem").string()});
    const int secondPort = ApiPortOf(*second);
    ASSERT_NE(secondPort, 0) << second->Output();

    const int port = FreePort();
    {
        // The inner block closes the stream, so the whole configuration is on disk before HAProxy
        // reads it.
        std::ofstream config(_folder / "haproxy.cfg");
        // In tcp mode TLS passes through to the services, so clients see the services'
        // certificate. One failed check, made every 200 ms, takes a server out. Until then,
        // retries with redispatch let a connection its server refuses be tried on the other.
        config << "global\n  maxconn 256\n"
                  "defaults\n  mode tcp\n  timeout connect 1s\n  timeout client 30s\n  timeout server 30s\n"
                  "  retries 3\n  option redispatch\n"
                  "frontend api\n  bind 127.0.0.1:" << port << "\n  default_backend services\n"
                  "backend services\n  balance roundrobin\n"
                  "  server a 127.0.0.1:" << firstPort << " check inter 200ms fall 1 rise 1\n"
                  "  server b 127.0.0.1:" << secondPort << " check inter 200ms fall 1 rise 1\n";
    }
    // The -db option keeps HAProxy in the foreground, so the child process held here is the
    // balancer itself.
    balancer = std::make_unique<ChildProcess>("/usr/sbin/haproxy",
                                              std::vector<std::string>{"-db", "-f", (_folder / "haproxy.cfg").string()},
                                              _folder / "haproxy.log");
    HttpsClient client((tls / "ca.pem").string());
    const std::string base = "https://localhost:" + std::to_string(port);
    // Polls through the balancer rather than the instances, so success shows that HAProxy listens
    // and has a usable server behind it.
    auto ready = [&]() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (client.Get(base + "/Workout/api/workout/categories").Status == 200) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(ready()) << ::test::support::ReadFile(_folder / "haproxy.log");

    // The form and the code exchange may reach different instances.
    HttpCall form;
    form.Method = "POST";
    form.Url = base + "/signin/authorize";
    form.ContentType = "application/x-www-form-urlencoded";
    form.Body = "redirect_uri=" + FormCodec::Escape("http://127.0.0.1:9/callback") +
                "&state=s1&name=mia&passphrase=" + FormCodec::Escape("secret-12");
    const HttpAnswer redirect = client.Send(form);
    ASSERT_EQ(redirect.Status, 303) << redirect.Body;
    const std::string location = redirect.Header("location");
    // The code starts 5 characters after the match. With "code=" at 10 and '&' at 19 the length is
    // 19 - 10 - 5 = 4. Without a following '&' the length becomes huge and substr stops at the end
    // of the string.
    const size_t at = location.find("code=");
    ASSERT_NE(at, std::string::npos) << location;
    const std::string code = location.substr(at + 5, location.find('&', at) - at - 5);
    const HttpAnswer signedIn = client.Get(base + "/Workout/api/users/wx-login?code=" + code);
    ASSERT_EQ(signedIn.Status, 200) << signedIn.Body;
    const auto mia = service::FromJson<service::User>(signedIn.Body).Value();

    // Written straight to the instance that is about to die, so its commit is the one to keep.
    HttpCall comment;
    comment.Method = "POST";
    comment.Url = "https://localhost:" + std::to_string(firstPort) + "/Workout/api/workout/videos/fat-burn-01/comments";
    comment.Body = R"({"CreatorId":")" + *mia.Id + R"(","Message":"still here"})";
    comment.Token = *mia.AccessToken;
    ASSERT_EQ(client.Send(comment).Status, 200);

    // The first instance dies without a chance to tidy up.
    first->Signal(SIGKILL);
    // Waiting for the exit makes sure that the requests below start after the process is gone.
    ASSERT_TRUE(first->Wait(10).has_value());
    // Every request from now on is answered, by the instance that is left.
    for (int i = 0; i < 6; ++i) {
        const HttpAnswer comments = client.Get(base + "/Workout/api/workout/videos/fat-burn-01/comments");
        ASSERT_EQ(comments.Status, 200) << "request " << i << ": " << comments.Body;
        EXPECT_NE(comments.Body.find("still here"), std::string::npos) << comments.Body;
        // A write as well as a read is sent each time, with the token issued before the kill, so
        // the surviving instance has to accept a sign-in it may not have handled.
        HttpCall like;
        like.Method = "PUT";
        like.Url = base + "/Workout/api/workout/videos/like";
        like.Body = R"({"VideoId":"fat-burn-01","UserId":")" + *mia.Id + R"("})";
        like.Token = *mia.AccessToken;
        EXPECT_EQ(client.Send(like).Status, 200) << "request " << i;
    }
    EXPECT_TRUE(second->Running()) << second->Output();
}

}  // namespace
}  // namespace server::test
