#pragma once
// Starts the companion service inside the app process when the settings point at the local
// default, so one command brings the whole system up. Records the ports the service really got
// and the certificate authority the app must trust in the settings before any screen reads them.

#include <memory>

#include "service/Settings.h"

namespace server {
class RunningService;
}

namespace app {

class LocalService {
public:
    // Does nothing (and returns an empty service) when `local_service` is off or the service host
    // is not this machine (a loopback name or the `local_service_bind` address). Both listeners
    // bind `local_service_bind`. A service that fails to start is logged; the app still runs, and its
    // requests fail as they would against an unreachable service.
    static std::unique_ptr<LocalService> StartIfWanted(service::Settings& settings);
    ~LocalService();

    bool Running() const { return _running != nullptr; }

private:
    LocalService() = default;
    std::unique_ptr<server::RunningService> _running;
};

}  // namespace app
