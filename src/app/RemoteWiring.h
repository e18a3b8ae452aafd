#pragma once
// Connects the remote-camera link at start: the WebSocket client the signalling providers use
// (trusting the local service's certificate authority), the WebRTC library and the cameras for the
// peer connections, and the remote-camera panel laid into every practice screen that loads.

#include <memory>

namespace engine {
class App;
}
namespace platform {
class Camera;
class WebRtc;
}
namespace service {
class Settings;
}

namespace app {

class RemoteWiring {
public:
    // Call on the main thread after the practice screens are registered; `camera` outlives the
    // app. What cannot be made is logged and the panel then reports its failures as it runs.
    static std::unique_ptr<RemoteWiring> Connect(engine::App& app, platform::Camera* camera,
                                                 const service::Settings& settings);
    // Takes the shared pieces back before they go away.
    ~RemoteWiring();

private:
    RemoteWiring() = default;
    std::unique_ptr<platform::WebRtc> _webrtc;
};

}  // namespace app
