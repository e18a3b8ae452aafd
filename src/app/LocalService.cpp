#include "app/LocalService.h"

#include <string>

#include "engine/Log.h"
#include "server/Service.h"
#include "server/TurnCredentials.h"
#include "server/pairing/PairingPage.h"
#include "server/signal/SignalRelay.h"

namespace app {
namespace {

bool IsThisMachine(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

std::string Unbracketed(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// Whether a listener on `bind` answers connections to `host` made on this machine.
bool Serves(const std::string& bind, const std::string& host) {
    const std::string h = Unbracketed(host);
    if (bind == "0.0.0.0") return h.find(':') == std::string::npos;
    if (bind == "::") return true;
    if (h == "localhost") return bind == "127.0.0.1" || bind == "::1";
    return h == bind;
}

}  // namespace

std::unique_ptr<LocalService> LocalService::StartIfWanted(service::Settings& settings) {
    std::unique_ptr<LocalService> local(new LocalService());
    if (!settings.LocalService()) return local;
    const std::string bind = settings.LocalServiceBind();
    // The service host names this machine, or the very address the service is told to listen on.
    if (!IsThisMachine(settings.ServiceHost()) && Unbracketed(settings.ServiceHost()) != bind) {
        engine::Log::Info("local_service is on but service_host " + settings.ServiceHost() +
                          " is another machine; not starting the local service");
        return local;
    }

    server::ServiceOptions options;
    options.DataDirectory = settings.DataDirectory() + "/service";
    // Both listeners on the chosen address: this machine only by default, the LAN (so that a
    // phone reaches the pairing page and the relay) when told so.
    options.Host = bind;
    if (!Serves(bind, settings.ServiceHost()))
        engine::Log::Warning("local_service_bind " + bind + " does not serve service_host " + settings.ServiceHost() +
                             "; this app's own requests will not reach its local service");
    options.ApiPort = settings.ApiPort();
    options.Port = settings.SignalPort();
    // The pairing listener carries the signalling relay and, for a phone's browser, the pairing page.
    options.ConfigurePairingServer = server::PairingPage::After(server::SignalRelay::Configurer());
    options.Turn.Urls = settings.LocalServiceTurnUrls();
    options.Turn.Secret = settings.LocalServiceTurnSecret();
    options.Turn.LifetimeSeconds = settings.LocalServiceTurnLifetime();
    options.SampleMediaCacheDirectory = settings.SampleMediaCache();
    if (auto turn = server::TurnCredentials::Check(options.Turn); !turn.Ok()) {
        engine::Log::Error("The local service did not start (settings local_service_turn_*): " + turn.Error());
        return local;
    }

    auto running = server::Service::Start(options);
    if (!running.Ok() && options.Port != 0) {
        // Another program (or another copy of the app) may hold the usual port; any free one
        // serves this app as well, since it learns the port below.
        engine::Log::Warning("The local service could not start on port " + std::to_string(options.Port) +
                             " (" + running.Error() + "); trying a free port");
        options.Port = 0;
        running = server::Service::Start(options);
    }
    if (!running.Ok()) {
        engine::Log::Error("The local service did not start: " + running.Error());
        return local;
    }

    local->_running = std::move(running.Value());
    settings.SetActualPort("api_port", local->_running->ApiPort());
    settings.SetActualPort("signal_port", local->_running->Port());
    if (settings.CaFile().empty() && !local->_running->CaCertificateFile().empty()) {
        if (auto set = settings.Set("ca_file", local->_running->CaCertificateFile()); !set.Ok()) {
            engine::Log::Error("The local service's certificate authority cannot be trusted: " + set.Error());
        }
    }
    engine::Log::Info("Local service on " + local->_running->ApiBaseUrl() + " and " + local->_running->PairingUrl());
    return local;
}

LocalService::~LocalService() = default;

}  // namespace app
