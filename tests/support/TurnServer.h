#pragma once
// coturn's turnserver for a test, as a deployment runs it beside the service: the TURN REST API
// credential check (use-auth-secret with a static-auth-secret) on one address and port of a network
// the test made, relaying from that same address. Its configuration (owner-only: it holds the
// secret), log and user database go to the test's folder; it runs in the foreground, optionally
// inside a named network namespace, and ends with the test. WaitReady waits until it answers a
// STUN binding request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/NamedNetworkNamespace.h"

namespace test::support {

class TurnServer {
public:
    struct Options {
        // An IPv4 address of the network it serves; it listens and relays there only.
        std::string Address;
        int Port = 3478;
        std::string Secret;
        std::string Realm = "stepback.test";
        // Where its configuration, log and database go.
        std::string Folder;
        // The namespace to run it in; null: the test's own.
        const NamedNetworkNamespace* Namespace = nullptr;
        int MinRelayPort = 49160;
        int MaxRelayPort = 49260;
    };

    // coturn's programs, or "" when coturn is not installed.
    static std::string Program() { return FindProgram("turnserver"); }
    static std::string ClientProgram() { return FindProgram("turnutils_uclient"); }

    explicit TurnServer(const Options& options) : _options(options) {
        const std::string program = Program();
        if (program.empty()) {
            _error = "coturn is not installed (scripts/install-deps installs it)";
            return;
        }
        _config = options.Folder + "/turnserver.conf";
        _log = options.Folder + "/turnserver.log";
        {
            std::ofstream config(_config);
            config << "# A test's relay: TURN REST API credentials only, one address, no TLS, no CLI.\n"
                   << "listening-ip=" << options.Address << "\n"
                   << "relay-ip=" << options.Address << "\n"
                   << "listening-port=" << options.Port << "\n"
                   << "min-port=" << options.MinRelayPort << "\n"
                   << "max-port=" << options.MaxRelayPort << "\n"
                   << "use-auth-secret\n"
                   << "static-auth-secret=" << options.Secret << "\n"
                   << "realm=" << options.Realm << "\n"
                   << "fingerprint\n"
                   << "no-tls\nno-dtls\nno-cli\nno-multicast-peers\n"
                   << "verbose\nsimple-log\nno-stdout-log\n"
                   << "log-file=" << _log << "\n"
                   << "userdb=" << options.Folder << "/turndb\n"
                   << "pidfile=" << options.Folder << "/turnserver.pid\n";
        }
        chmod(_config.c_str(), 0600);
        const std::vector<std::string> command{program, "-c", _config};
        const std::string output = options.Folder + "/turnserver-output.txt";
        if (options.Namespace)
            _process = std::make_unique<ChildProcess>(options.Namespace->IpProgram(),
                                                      options.Namespace->ExecArguments(command), output);
        else
            _process = std::make_unique<ChildProcess>(program, std::vector<std::string>{"-c", _config}, output);
        if (!_process->Started()) _error = "turnserver did not start";
    }
    TurnServer(const TurnServer&) = delete;
    TurnServer& operator=(const TurnServer&) = delete;

    // Empty when it was started.
    const std::string& Error() const { return _error; }
    // Whether it answers a STUN binding request on its address and port within `seconds` (from the
    // test's own namespace, which must reach that address).
    bool WaitReady(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (!_process || !_process->Running()) return false;
            if (AnswersStun(0.2)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool Running() { return _process && _process->Running(); }
    std::string Log() const { return ReadFile(_log) + ReadFile(_options.Folder + "/turnserver-output.txt"); }
    bool LogContains(const std::string& part) const { return Log().find(part) != std::string::npos; }
    const Options& Configured() const { return _options; }

private:
    bool AnswersStun(double seconds) const {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(_options.Port));
        inet_pton(AF_INET, _options.Address.c_str(), &to.sin_addr);
        // Binding request: type 0x0001, no attributes, the magic cookie, a random transaction id.
        unsigned char request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
        std::random_device random;
        for (int i = 8; i < 20; ++i) request[i] = static_cast<unsigned char>(random());
        bool answered = false;
        if (sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == sizeof request) {
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(seconds * 1000)) == 1) {
                unsigned char answer[512];
                const ssize_t n = recv(fd, answer, sizeof answer, 0);
                // A binding success response for our transaction.
                answered = n >= 20 && answer[0] == 0x01 && answer[1] == 0x01 &&
                           std::memcmp(answer + 8, request + 8, 12) == 0;
            }
        }
        close(fd);
        return answered;
    }

    Options _options;
    std::string _config;
    std::string _log;
    std::string _error;
    std::unique_ptr<ChildProcess> _process;
};

}  // namespace test::support
