#include "app/RemoteWiring.h"

#include <string>
#include <utility>

#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "platform/gst/webrtc/GstWebRtc.h"
#include "platform/ws/SoupWebSocket.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "remote/RTCSelectController.h"
#include "remote/WebSocketStore.h"
#include "service/AppServices.h"
#include "service/Settings.h"
#include "service/Store.h"

namespace app {

RemoteWiring::RemoteWiring(service::AppServices& services) : _services(services) {}

std::unique_ptr<RemoteWiring> RemoteWiring::Connect(engine::App& app, service::AppServices& services) {
    ENGINE_ASSERT(services.Settings, "RemoteWiring::Connect: set the AppServices' Settings first");
    const service::Settings& settings = *services.Settings;
    std::unique_ptr<RemoteWiring> wiring(new RemoteWiring(services));

    platform::SoupWebSocketOptions socket;
    // The frame loop pumps the global default context, where libsoup delivers messages.
    socket.Context = nullptr;
    socket.CaFile = settings.CaFile();
    if (auto client = platform::SoupWebSocketClient::Create(std::move(socket)); client) {
        remote::WebSocketStore::SetClient(std::shared_ptr<platform::WebSocketClient>(std::move(client).Value()));
    } else {
        engine::Log::Error("The signalling client could not be made: " + client.Error());
    }
    // The relay lets a device speak for a user only with that user's token; asked at each
    // connect, so a sign-in or sign-out takes effect on the next connection.
    remote::WebSocketStore::SetAccessToken([] {
        const auto user = service::Store::GetUser();
        return user && user->AccessToken ? *user->AccessToken : std::string();
    });

    // Without WebRTC the practice screens work as before; the remote-camera panel says why it
    // cannot, in the words kept here.
    std::string unavailable;
    std::string missingPlugin;
    if (auto webrtc = platform::GstWebRtc::Create(nullptr, platform::GstVideoCodec::Vp8, &missingPlugin); webrtc) {
        wiring->_webrtc = std::move(webrtc).Value();
    } else {
        engine::Log::Error("WebRTC is not available: " + webrtc.Error());
        unavailable = missingPlugin.empty() ? "GStreamer 无法启动" : "缺少 GStreamer 插件 " + missingPlugin;
    }
    // Extra local addresses (127.0.0.1 for two programs on one machine) go into every peer
    // connection, as in `stepback camera`.
    services.WebRtc = wiring->_webrtc.get();
    services.WebRtcUnavailable = unavailable;
    services.ExtraLocalAddresses = settings.WebRtcLocalAddresses();

    // Every practice screen gets its remote-camera panel as it loads; the panel belongs to the
    // screen's nodes and goes with them.
    app.Scenes().SceneLoaded.AddListener([](engine::Scene& scene, engine::LoadSceneMode) {
        if (scene.Name() != practice::DelayCameraSceneName && scene.Name() != practice::DelayCameraAudioSceneName) return;
        engine::Node* canvas = scene.FindRoot("Canvas");
        engine::Node* content = canvas ? canvas->Find("RTCCameraSelect/Content") : nullptr;
        // The music screen's controller derives from the video screen's; Build tells them apart.
        auto* screen = canvas ? canvas->GetComponent<practice::DelayCameraController>() : nullptr;
        if (!content || !screen) {
            engine::Log::Error("The practice screen has no remote-camera panel area; the panel is left out");
            return;
        }
        remote::RTCSelectController::Build(*content, *screen);
    });
    return wiring;
}

RemoteWiring::~RemoteWiring() {
    _services.WebRtc = nullptr;
    _services.WebRtcUnavailable.clear();
    _services.ExtraLocalAddresses.clear();
    remote::WebSocketStore::SetClient(nullptr);
    remote::WebSocketStore::SetAccessToken(nullptr);
}

}  // namespace app
