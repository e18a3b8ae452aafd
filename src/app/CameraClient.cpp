#include "app/CameraClient.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "app/AppOptions.h"
#include "engine/App.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "platform/Camera.h"
#include "platform/desktop/SpdlogSink.h"
#include "platform/gst/CameraSelection.h"
#include "platform/gst/webrtc/GstWebRtc.h"
#include "platform/net/GLibMainContextPump.h"
#include "platform/ws/SoupWebSocket.h"
#include "remote/ConnectionManager.h"
#include "remote/LinkKeeper.h"
#include "remote/WebSocketStore.h"
#include "server/Certificates.h"
#include "server/Service.h"
#include "service/AppServices.h"
#include "service/DataDirectory.h"
#include "service/Settings.h"
#include "service/ScopedAppServices.h"
#include "service/Store.h"

namespace app {
namespace {

std::atomic<bool> stopRequested{false};

void OnStopSignal(int) { stopRequested = true; }

std::string StateName(platform::RTCPeerConnectionState state) {
    switch (state) {
        case platform::RTCPeerConnectionState::New: return "new";
        case platform::RTCPeerConnectionState::Connecting: return "connecting";
        case platform::RTCPeerConnectionState::Connected: return "connected";
        case platform::RTCPeerConnectionState::Disconnected: return "disconnected";
        case platform::RTCPeerConnectionState::Failed: return "failed";
        case platform::RTCPeerConnectionState::Closed: return "closed";
    }
    return "unknown";
}

bool IsThisMachine(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

// The certificate authority to trust: the ca_file setting, else, for a service on this machine,
// the authority the app's local service made in the same data directory (the app only sets
// ca_file in its own memory).
std::string CaFileFor(const service::Settings& settings) {
    if (!settings.CaFile().empty() || !IsThisMachine(settings.ServiceHost())) return settings.CaFile();
    const std::string local =
        server::Certificates::InDirectory(server::Service::CertificatePath(settings.DataDirectory() + "/service"))
            .CaCertificate;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(local, ec)) return {};
    engine::Log::Info("Trusting the local service's certificate authority " + local);
    return local;
}

constexpr auto FramePeriod = std::chrono::microseconds(1000000 / 60);

}  // namespace

std::vector<service::SettingDefinition> CameraClient::SettingDefinitions() {
    service::SettingDefinition user;
    user.Name = "camera_user";
    user.Help = "stepback camera: the user whose devices may use this camera (empty: the signed-in user)";
    service::SettingDefinition name;
    name.Name = "camera_client_name";
    name.Default = "desk camera";
    name.AllowEmpty = false;
    name.Help = "stepback camera: the name practice screens list this camera client under";
    return {user, name};
}

const char* CameraClient::Usage() {
    return "usage: stepback camera [options]\n"
           "Runs this computer as a camera client of the signed-in user: practice screens of the same\n"
           "user list it and can show its camera. The `camera` setting picks the camera (\"synthetic\"\n"
           "for the built-in test picture).\n"
           "  --user ID             the user whose devices may use the camera; must be the signed-in\n"
           "                        user (default: User.json's)\n"
           "  --name NAME           the name practice screens list it under\n"
           "  --seconds S           end after S seconds\n"
           "  --settings FILE       settings file\n"
           "  --set NAME=VALUE      set one setting (repeatable)\n"
           "  --print-settings      print the effective settings and exit\n"
           "  --help                this text\n";
}

int CameraClient::Main(const std::vector<std::string>& arguments) {
    // --user and --name are this command's own; the rest are the app's usual options.
    std::vector<std::string> rest;
    std::vector<std::pair<std::string, std::string>> ownSets;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--user" || a == "--name") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                std::fprintf(stderr, "stepback camera: %s needs a value\n", a.c_str());
                return 2;
            }
            ownSets.emplace_back(a == "--user" ? "camera_user" : "camera_client_name", arguments[++i]);
        } else {
            rest.push_back(a);
        }
    }
    auto parsed = AppOptions::Parse(rest);
    if (!parsed) {
        std::fprintf(stderr, "stepback camera: %s\n", parsed.Error().c_str());
        return 2;
    }
    const AppOptions& appOptions = parsed.Value();
    if (appOptions.Help) {
        std::fputs(Usage(), stdout);
        return 0;
    }
    if (appOptions.Headless || !appOptions.Script.empty() || !appOptions.Open.empty() ||
        !appOptions.Screenshot.empty() || appOptions.Frames) {
        std::fprintf(stderr, "stepback camera: it has no window; only --user, --name, --seconds, --settings, "
                             "--set and --print-settings apply\n");
        return 2;
    }

    service::SettingsSources sources;
    sources.SettingsFile = appOptions.SettingsFile;
    sources.Sets = appOptions.Sets;
    sources.Sets.insert(sources.Sets.end(), ownSets.begin(), ownSets.end());
    sources.Env = service::Settings::ProcessEnvironment();
    auto settings = service::Settings::Load(sources, SettingDefinitions());
    if (!settings) {
        std::fprintf(stderr, "stepback camera: %s\n", settings.Error().c_str());
        return 2;
    }
    if (appOptions.PrintSettings) {
        std::fputs(settings.Value().FormatForPrint().c_str(), stdout);
        return 0;
    }

    engine::Log::SetLevel(settings.Value().LogLevel());
    const service::DataDirectory data(settings.Value().DataDirectory());
    if (auto made = data.Ensure(); !made) std::fprintf(stderr, "stepback camera: %s\n", made.Error().c_str());
    // Its own file: the app may run at the same time with the same data directory.
    platform::SpdlogSink::Install(data.PathOf("stepback-camera.log"));

    Options options;
    options.UserId = settings.Value().Get("camera_user");
    options.DeviceName = settings.Value().Get("camera_client_name");
    options.Seconds = appOptions.Seconds;
    const int code = Run(settings.Value(), options);
    engine::Log::Info("The camera client exits with code " + std::to_string(code));
    platform::SpdlogSink::Uninstall();
    return code;
}

int CameraClient::Run(const service::Settings& settings, const Options& options) {
    stopRequested = false;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    // A machine without the WebRTC plugins cannot serve a camera at all; that is said before
    // anything else is asked of the user.
    auto webrtc = platform::GstWebRtc::Create(nullptr);
    if (!webrtc) {
        engine::Log::Error("The camera client cannot send video, WebRTC is not available: " + webrtc.Error());
        return 1;
    }
    std::unique_ptr<platform::GstWebRtc> library = std::move(webrtc).Value();

    service::Store::Configure(settings);
    // The service lets a device speak for a user only with that user's access token, so the
    // camera client is always the signed-in user's.
    const auto signedIn = service::Store::GetUser();
    const std::string signedInId = signedIn && signedIn->Id ? *signedIn->Id : std::string();
    const bool hasToken = signedIn && signedIn->AccessToken && !signedIn->AccessToken->empty();
    if (signedInId.empty() || !hasToken) {
        engine::Log::Error("The camera client needs a user signed in: sign in to the app with the same data "
                           "directory (" + settings.DataDirectory() + ")");
        return 1;
    }
    if (!options.UserId.empty() && options.UserId != signedInId) {
        engine::Log::Error("The camera client can serve only the signed-in user (" + signedInId + "), not --user " +
                           options.UserId + ": sign in as that user in the app with the same data directory");
        return 1;
    }
    const std::string userId = signedInId;

    engine::SystemClock clock;
    engine::App app(clock);
    // libsoup and the WebRTC glue deliver on the global default context, pumped at every frame.
    platform::GLibMainContextPump pump;
    app.SetPumpCallback([&pump] { pump.Pump(); });

    platform::SoupWebSocketOptions socket;
    socket.Context = nullptr;
    socket.CaFile = CaFileFor(settings);
    auto client = platform::SoupWebSocketClient::Create(std::move(socket));
    if (!client) {
        engine::Log::Error("The signalling client could not be made: " + client.Error());
        return 1;
    }
    remote::WebSocketStore::SetClient(std::shared_ptr<platform::WebSocketClient>(std::move(client).Value()));
    // The relay registers this client as a user only with that user's token.
    remote::WebSocketStore::SetAccessToken([] {
        const auto user = service::Store::GetUser();
        return user && user->AccessToken ? *user->AccessToken : std::string();
    });
    auto camera = platform::CreateCamera({settings.Camera(), settings.RearCameras()});
    // The connection manager reads the library, the camera and the extra addresses from the
    // installed services, kept until the library goes.
    service::AppServices services;
    services.Settings = &settings;
    services.WebRtc = library.get();
    services.Camera = camera.get();
    services.ExtraLocalAddresses = settings.WebRtcLocalAddresses();
    std::optional<service::ScopedAppServices> installed(std::in_place, services);

    const auto devices = camera->Devices();
    if (devices.empty()) engine::Log::Warning("The camera client found no camera; it registers without one");
    for (const auto& device : devices) {
        std::string sizes;
        for (const auto& r : device.Resolutions)
            sizes += (sizes.empty() ? "" : " ") + std::to_string(r.Width) + "x" + std::to_string(r.Height);
        engine::Log::Info("Camera \"" + device.Name + "\": " + (sizes.empty() ? "no sizes reported" : sizes));
    }

    // A client id of its own, kept across runs: the app on this computer already uses the device id.
    const std::string clientId = service::Store::DeviceUniqueId() + "-camera";
    auto manager = std::make_shared<remote::ConnectionManager>(userId, clientId);
    engine::Node& owner = app.Scenes().Survivors().CreateRoot("CameraClient");
    owner.RunTask(manager->InitializeWebRTC());

    // Connects again after a growing pause (it logs each close and the pause).
    remote::LinkKeeper link(clock, [&] { manager->WebSocketConnect(); });
    // Every handler below runs on the main thread, from DispatchMessage.
    manager->OnConnectSuccess.AddListener([&] {
        link.Opened();
        engine::Log::Info("Camera client connected to " + service::Store::ServiceAddress());
        // After a reconnect the manager sends the earlier registration again by itself.
        if (!manager->ClientInfo) {
            manager->RegisterClient("Client", options.DeviceName);
            engine::Log::Info("Registered as camera client \"" + options.DeviceName + "\" (" + clientId +
                              ") of user " + userId);
        }
    });
    manager->OnSelfConnectionClosed.AddListener([&](int code) { link.Closed(code); });
    manager->OnRequest.AddListener([&](const remote::ServerRequestMessage& request) {
        engine::Log::Info("Camera request from " + request.SenderClientId.value_or("?") + " for \"" +
                          request.CameraName.value_or("") + "\"");
    });
    manager->OnConnectionStateChange.AddListener([](const std::string& id, platform::RTCPeerConnectionState state) {
        engine::Log::Info("Peer connection " + id + ": " + StateName(state));
    });
    manager->OnClientClose.AddListener([](const std::string& id) { engine::Log::Info("Client left: " + id); });
    manager->ServeCameraRequests();
    link.Connect();

    const double end = options.Seconds ? clock.Now() + *options.Seconds : -1;
    int code = 0;
    while (!stopRequested && !app.QuitRequested() && (end < 0 || clock.Now() < end)) {
        const auto started = std::chrono::steady_clock::now();
        manager->DispatchMessage();
        // Its token is read once at start, so a refusal would last as long as the process.
        if (link.GetState() == remote::LinkKeeper::State::Refused) {
            engine::Log::Error("The service refused the camera client (close code 1008: it does not accept its "
                               "sign-in): sign in again in the app with the same data directory (" +
                               settings.DataDirectory() + "), then start stepback camera again");
            code = 1;
            break;
        }
        link.Update();
        app.RunFrame();
        std::this_thread::sleep_until(started + FramePeriod);
    }
    link.Stop();
    if (code == 0)
        engine::Log::Info(stopRequested ? "The camera client was asked to stop" : "The camera client's time is up");

    // Ends every peer connection (the viewers see it close and the service announces this
    // client's leaving when the WebSocket closes), then lets the closes go out.
    for (const auto& connection : manager->Connections) {
        if (!connection) continue;
        if (connection->CameraCapture) connection->CameraCapture->Stop();
        if (connection->Connection) connection->Connection->Close();
    }
    manager->Dispose();
    for (int i = 0; i < 10; ++i) {
        app.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    owner.Destroy();
    app.RunFrame();
    manager.reset();
    installed.reset();
    library.reset();
    remote::WebSocketStore::SetClient(nullptr);
    remote::WebSocketStore::SetAccessToken(nullptr);
    for (int i = 0; i < 20; ++i) pump.Pump();
    return code;
}

}  // namespace app
