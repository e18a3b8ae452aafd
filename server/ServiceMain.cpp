// stepback-service: runs the service until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <iostream>

#include "engine/Log.h"
#include "server/CommandLine.h"
#include "server/Service.h"
#include "server/pairing/PairingPage.h"
#include "server/signal/SignalRelay.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto line = server::CommandLine::Parse(arguments);
    if (!line.Ok()) {
        std::cerr << "stepback-service: " << line.Error() << "\n" << server::CommandLine::Usage();
        return 2;
    }
    if (line.Value().ShowHelp) {
        std::cout << server::CommandLine::Usage();
        return 0;
    }
    // A client that goes away mid-answer must not end the process.
    signal(SIGPIPE, SIG_IGN);
    // SIGINT and SIGTERM are blocked before any thread starts, so every thread inherits the mask
    // and the signals wait for the sigwait below instead of ending the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    server::ServiceOptions options = line.Value().Options;
    // The signalling relay, client list and connection codes live on the pairing listener.
    if (!options.ConfigurePairingServer) {
        server::SignalOptions relay;
        relay.RedisUrl = options.RedisUrl;
        options.ConfigurePairingServer = server::SignalRelay::Configurer(relay);
    }
    // The pairing page at "/" beside the relay's WebSocket.
    options.ConfigurePairingServer = server::PairingPage::After(options.ConfigurePairingServer);
    auto running = server::Service::Start(options);
    if (!running.Ok()) {
        engine::Log::Error("stepback-service: " + running.Error());
        return 1;
    }
    // The database address may hold a password, so only its kind is said.
    if (!options.Storage.Url.empty()) engine::Log::Info("stepback-service: the catalogue and community are in PostgreSQL");
    engine::Log::Info("stepback-service: data in " + line.Value().Options.DataDirectory + "; API at " +
                      running.Value()->ApiBaseUrl() + "; CA file " + running.Value()->CaCertificateFile());
    int received = 0;
    sigwait(&stopSignals, &received);
    engine::Log::Info(std::string("stepback-service: ") + (received == SIGINT ? "SIGINT" : "SIGTERM") +
                      ", finishing the running requests");
    running.Value()->Stop();
    engine::Log::Info("stepback-service: stopped");
    return 0;
}
