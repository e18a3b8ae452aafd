#pragma once
// Connects the remote-camera link at start: the WebSocket client the signalling providers use
// (trusting the local service's certificate authority), the WebRTC library with the extra local
// addresses in the app's AppServices (beside the camera it already carries), and the
// remote-camera panel laid into every practice screen that loads.

#include <memory>

namespace engine {
class App;
}
namespace platform {
class WebRtc;
}
namespace service {
struct AppServices;
}

namespace app {

class RemoteWiring {
public:
    // Call on the main thread after the practice screens are registered, with the services'
    // Settings (and Camera, when there is one) set; `services` outlives the wiring. What cannot be
    // made is logged and the panel then reports its failures as it runs.
    static std::unique_ptr<RemoteWiring> Connect(engine::App& app, service::AppServices& services);
    // Takes the shared pieces back out of the services before they go away.
    ~RemoteWiring();

private:
    explicit RemoteWiring(service::AppServices& services);
    service::AppServices& _services;
    std::unique_ptr<platform::WebRtc> _webrtc;
};

}  // namespace app
