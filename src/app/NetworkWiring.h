#pragma once
// Connects the app's network pieces once the shell is in place: the HTTP client the request helper
// uses (trusting the local service's certificate authority), the app-wide task runner for work
// that outlives a screen, the response cache's toasts, and the shell's request seams (new-message
// markers, start-page covers).

#include <memory>

namespace platform {
class Http;
}
namespace service {
class Settings;
}

namespace app {

class NetworkWiring {
public:
    // Call on the main thread after shell::AppShell::Start. The returned client must outlive
    // every request: keep it until the app has shut down. Null when the client could not be made
    // (logged); requests then fail with a logged error instead of reaching the network.
    static std::unique_ptr<platform::Http> Connect(const service::Settings& settings);
    // Takes the seams back before the client goes away.
    static void Disconnect();
};

}  // namespace app
