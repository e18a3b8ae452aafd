#pragma once
// Fills the network parts of the app's AppServices once the shell is in place: the HTTP client the
// request helper uses (trusting the local service's certificate authority), the app-wide task
// runner for work that outlives a screen, and the toasts of the response cache. The shell's
// request seams (new-message markers, start-page covers) use the first two through the installed
// AppServices.

#include <memory>

namespace platform {
class Http;
}
namespace service {
struct AppServices;
}

namespace app {

class NetworkWiring {
public:
    // Call on the main thread after shell::AppShell::Start, with `services.Settings` set. The
    // returned client must outlive every request: keep it until the app has shut down. Null when
    // the client could not be made (logged); requests then fail with a logged error instead of
    // reaching the network.
    static std::unique_ptr<platform::Http> Connect(service::AppServices& services);
    // Takes the network parts back out of `services` before the client goes away.
    static void Disconnect(service::AppServices& services);
};

}  // namespace app
