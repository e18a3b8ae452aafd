// The app's in-process service: both its listeners bind the `local_service_bind` address (this
// machine only by default), checked by connecting to them over the two loopback addresses; and the
// settings the app shares with `stepback camera` are the app's as well.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "app/LocalService.h"
#include "service/Settings.h"

namespace {

namespace fs = std::filesystem;

// Whether a TCP connection to `address`:`port` is accepted (loopback addresses only).
bool Accepts(const std::string& address, int port) {
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int result = -1;
    if (v6) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, address.c_str(), &to.sin6_addr);
        result = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } else {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        result = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(fd);
    // False covers a refused connection as well as an address this machine cannot reach, so a
    // false result proves something about the listener only where the address family works.
    return result == 0;
}

// Whether this machine has the IPv6 loopback address at all (some containers have none).
bool HasIpv6Loopback() {
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 at{};
    at.sin6_family = AF_INET6;
    at.sin6_addr = in6addr_loopback;
    // Creating the socket is not enough, as IPv6 sockets can exist while ::1 is not configured.
    // The port stays 0, so the system picks a free one and a port in use cannot make the bind
    // fail.
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    close(fd);
    return bound;
}

class LocalServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string and
        // is read again afterwards.
        std::string pattern = (fs::temp_directory_path() / "stepback-local-service-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(_dir, ec);
    }

    // Both ports are set to 0, so a test has to read the real ones back after a start. An empty
    // `bind` leaves `local_service_bind` unset, which is how the default gets tested. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    service::Settings SettingsFor(const std::string& host, const std::string& bind) const {
        auto settings = service::Settings::Defaults();
        EXPECT_TRUE(settings.Set("data_dir", _dir + "/data").Ok());
        EXPECT_TRUE(settings.Set("local_service", "on").Ok());
        EXPECT_TRUE(settings.Set("service_host", host).Ok());
        EXPECT_TRUE(settings.Set("api_port", "0").Ok());
        EXPECT_TRUE(settings.Set("signal_port", "0").Ok());
        if (!bind.empty()) {
            EXPECT_TRUE(settings.Set("local_service_bind", bind).Ok());
        }
        return settings;
    }

    std::string _dir;
};

TEST_F(LocalServiceTest, BothListenersBindTheChosenAddressOnly) {
    struct Case {
        std::string ServiceHost;
        std::string Bind;  // empty: the default
        std::string Reached;
        std::string NotReached;
    };
    // The settings take the IPv6 address in brackets, while Accepts needs it bare, hence "[::1]"
    // beside "::1" in the second row.
    const Case cases[] = {
        {"127.0.0.1", "", "127.0.0.1", "::1"},
        {"[::1]", "[::1]", "::1", "127.0.0.1"},
    };
    const bool ipv6 = HasIpv6Loopback();
    for (const Case& c : cases) {
        // Without ::1 only the IPv4 case runs, and only its reachable half.
        if (!ipv6 && c.Reached.find(':') != std::string::npos) continue;
        SCOPED_TRACE("local_service_bind=" + (c.Bind.empty() ? std::string("(default)") : c.Bind));
        auto settings = SettingsFor(c.ServiceHost, c.Bind);
        const auto local = app::LocalService::StartIfWanted(settings);
        ASSERT_TRUE(local->Running());
        // Read only after the start: the settings held 0 until then, and the start puts the
        // listeners' ports into them.
        const int api = settings.ApiPort();
        const int pairing = settings.SignalPort();
        ASSERT_GT(api, 0);
        ASSERT_GT(pairing, 0);
        EXPECT_TRUE(Accepts(c.Reached, api));
        EXPECT_TRUE(Accepts(c.Reached, pairing));
        // Without ::1 the connection would fail whatever the service had bound, so the check would
        // pass for the wrong reason.
        if (ipv6) {
            EXPECT_FALSE(Accepts(c.NotReached, api));
            EXPECT_FALSE(Accepts(c.NotReached, pairing));
        }
    }
    // Skipping comes last so that the IPv4 checks have already run; a failure among them still
    // fails the test.
    if (!ipv6) GTEST_SKIP() << "this machine has no IPv6 loopback address (::1); only the IPv4 case ran";
}

TEST_F(LocalServiceTest, AServiceHostOnAnotherMachineStartsNothing) {
    auto settings = SettingsFor("service.example", "");
    EXPECT_FALSE(app::LocalService::StartIfWanted(settings)->Running());
    EXPECT_EQ(settings.ApiPort(), 0);
    // The host is this machine again, so the "off" set below, replacing the "on" from SettingsFor,
    // is what prevents the start.
    auto off = SettingsFor("127.0.0.1", "");
    ASSERT_TRUE(off.Set("local_service", "off").Ok());
    EXPECT_FALSE(app::LocalService::StartIfWanted(off)->Running());
}

// The app takes the settings it shares with `stepback camera` and the local service's address.
TEST_F(LocalServiceTest, TheAppPrintsTheSharedSettings) {
    // The single quotes keep the shell from splitting the paths, and 2>&1 is needed because popen
    // reads standard output alone.
    const std::string command = "'" STEPBACK_BINARY "' --print-settings --set data_dir='" + _dir +
                                "/data' --set webrtc_local_addresses=127.0.0.1 --set local_service_bind=0.0.0.0 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer;
    // The pipe is read to its end before pclose, so the app cannot block on a full pipe while it
    // is being waited for.
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("webrtc_local_addresses = 127.0.0.1    (command line)"), std::string::npos) << output;
    // The expected text stops before the closing parenthesis, so more words may follow "this
    // machine".
    EXPECT_NE(output.find("local_service_bind = 0.0.0.0    (command line; in effect: every network of this machine"),
              std::string::npos)
        << output;
}

}  // namespace
