#pragma once
// The companion service with its signalling relay on 127.0.0.1 for the tests of the remote camera
// link (one per test suite), the WebSocket upgrade requests it got (to count a client's
// connections), the accounts signed in on it straight through its database, and the
// client side a test's main context needs to reach it: the GLib context and its pump, the
// WebSocket client and the HTTP client trusting the service's authority, the signed-in user's
// token on every connect, webrtcbin and the cameras for the peer connections.
//
//   static void SetUpTestSuite() { _service = test::support::SignalService::Start("stepback-panel").release(); }
//   void SetUp() override { _link = std::make_unique<test::support::RemoteLink>(*_service, options); ... }

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Camera.h"
#include "platform/gst/webrtc/GstWebRtc.h"
#include "platform/http/SoupHttp.h"
#include "platform/net/GLibMainContextPump.h"
#include "platform/ws/SoupWebSocket.h"
#include "remote/RemotePlatform.h"
#include "remote/WebSocketStore.h"
#include "server/PairingServer.h"
#include "server/Service.h"
#include "server/WebSocket.h"
#include "server/signal/SignalRelay.h"
#include "service/AppServices.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/User.h"
#include "service/web/WebRequestHelper.h"
#include "support/SignIn.h"

namespace test::support {

class SignalService {
public:
    // A new service in a new temporary folder named after `prefix`, its files under
    // "<folder>/<subfolder>", its relay's limits `signal`; null (with the failure recorded) when it
    // cannot start.
    static std::unique_ptr<SignalService> Start(const std::string& prefix, const std::string& subfolder = "service",
                                                server::SignalOptions signal = {}) {
        std::unique_ptr<SignalService> made(new SignalService());
        made->_folder = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(made->_folder.data())) {
            ADD_FAILURE() << "cannot make a folder from " << made->_folder;
            return nullptr;
        }
        made->_serviceDirectory = made->_folder + "/" + subfolder;
        server::ServiceOptions options;
        options.DataDirectory = made->_serviceDirectory;
        options.Host = "127.0.0.1";
        options.ApiPort = 0;
        options.Port = 0;
        options.GenerateSampleMedia = false;
        // Every upgrade request that reaches the relay passes the counting service first.
        options.ConfigurePairingServer = [upgrades = made->_upgrades, signal](server::PairingServer& pairing,
                                                                              const server::PairingContext& context) {
            server::SignalRelay::Configure(pairing, context, signal);
            pairing.WebSockets = std::make_shared<CountingWebSockets>(pairing.WebSockets, upgrades);
        };
        auto running = server::Service::Start(options);
        if (!running.Ok()) {
            ADD_FAILURE() << running.Error();
            return nullptr;
        }
        made->_running = std::move(running).Value();
        return made;
    }
    SignalService(const SignalService&) = delete;
    SignalService& operator=(const SignalService&) = delete;
    ~SignalService() {
        _running.reset();
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }

    server::RunningService& Running() const { return *_running; }
    // The temporary folder; removed with the service.
    const std::string& Folder() const { return _folder; }
    const std::string& ServiceDirectory() const { return _serviceDirectory; }
    std::string CaFile() const { return _running->CaCertificateFile(); }

    // The settings that point an app at this service, only loopback, with no STUN or TURN server.
    std::vector<std::pair<std::string, std::string>> Settings() const {
        return {{"service_host", "127.0.0.1"},
                {"api_port", std::to_string(_running->ApiPort())},
                {"signal_port", std::to_string(_running->Port())},
                {"stun_host", ""},
                {"turn_host", ""}};
    }
    // A data folder for the running test alone, inside the temporary folder: without one the
    // Store would fall back to "stepback-data" in the working directory, which every test program
    // of a build folder shares (and which ctest -j has them write at the same time).
    std::string TestDataDirectory() const {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return _folder + "/app-" + (test ? std::string(test->test_suite_name()) + "." + test->name() : "suite");
    }
    // Makes the app-wide Store use this service and `dataDirectory` (default TestDataDirectory()).
    void ConfigureStore(const std::string& dataDirectory = {}) const {
        auto settings = service::Settings::Defaults();
        for (const auto& [name, value] : Settings()) EXPECT_TRUE(settings.Set(name, value).Ok()) << name;
        EXPECT_TRUE(settings.Set("data_dir", dataDirectory.empty() ? TestDataDirectory() : dataDirectory).Ok());
        service::Store::Configure(std::move(settings));
    }
    service::User SignIn(const std::string& name) const { return SignInDirectly(_serviceDirectory, name); }

    // The WebSocket upgrade requests the service got so far, all or those that brought `token`
    // (each is one connection attempt that reached the relay).
    int Upgrades() const {
        std::lock_guard<std::mutex> lock(_upgrades->Mutex);
        return static_cast<int>(_upgrades->Authorizations.size());
    }
    int UpgradesWith(const std::string& token) const {
        std::lock_guard<std::mutex> lock(_upgrades->Mutex);
        return static_cast<int>(std::count(_upgrades->Authorizations.begin(), _upgrades->Authorizations.end(),
                                           "Bearer " + token));
    }

private:
    SignalService() = default;

    // Filled on the pairing listener's thread, read on the test's.
    struct UpgradeLog {
        std::mutex Mutex;
        // Each upgrade request's Authorization header, "" when it had none.
        std::vector<std::string> Authorizations;
    };
    // The relay's WebSocket service with each upgrade request's Authorization header written down
    // before the relay decides on it.
    class CountingWebSockets : public server::WebSocketService {
    public:
        CountingWebSockets(std::shared_ptr<server::WebSocketService> relay, std::shared_ptr<UpgradeLog> log)
            : _relay(std::move(relay)), _log(std::move(log)) {}
        server::WebSocketOptions Options() const override { return _relay->Options(); }
        // Called by the transport on the pairing listener's thread with each upgrade request's head.
        std::optional<server::ApiResponse> Admit(const server::ApiRequest& request) override {
            {
                std::lock_guard<std::mutex> lock(_log->Mutex);
                _log->Authorizations.push_back(request.Authorization);
            }
            return _relay->Admit(request);
        }
        // Called by the transport on the pairing listener's thread after the handshake.
        void Opened(const server::ApiRequest& request, std::shared_ptr<server::WebSocket> socket) override {
            _relay->Opened(request, std::move(socket));
        }

    private:
        std::shared_ptr<server::WebSocketService> _relay;
        std::shared_ptr<UpgradeLog> _log;
    };

    std::shared_ptr<UpgradeLog> _upgrades = std::make_shared<UpgradeLog>();
    std::string _folder;
    std::string _serviceDirectory;
    std::unique_ptr<server::RunningService> _running;
};

// The client side of the remote link on a context of the test's own (pushed as this thread's
// default while the link lives), pumped by Pump().
class RemoteLink {
public:
    struct Options {
        // The cameras a sending peer connection takes its track from.
        platform::Camera* Camera = nullptr;
        // libnice leaves loopback out unless told.
        std::vector<std::string> ExtraLocalAddresses{"127.0.0.1"};
        // An HTTP client for WebRequestHelper (client lists, the QR code).
        bool Http = false;
    };

    RemoteLink(const SignalService& service, Options options) : RemoteLink(service.CaFile(), std::move(options)) {}
    // The same for a service elsewhere (another process, another network) whose certificate
    // authority is in `caFile`.
    RemoteLink(const std::string& caFile, Options options) {
        // The link adds its parts to whatever services the test installed before it.
        if (const service::AppServices* current = service::AppServices::Current()) _services = *current;
        _context = g_main_context_new();
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        if (options.Http) {
            platform::SoupHttpOptions http;
            http.Context = _context;
            http.CaFile = caFile;
            auto soup = platform::SoupHttp::Create(http);
            if (!soup) {
                _error = "HTTP client: " + soup.Error();
                return;
            }
            _http = std::move(soup).Value();
            _services.Http = _http.get();
        }
        platform::SoupWebSocketOptions ws;
        ws.Context = _context;
        ws.CaFile = caFile;
        auto client = platform::SoupWebSocketClient::Create(ws);
        if (!client) {
            _error = "WebSocket client: " + client.Error();
            return;
        }
        remote::WebSocketStore::SetClient(std::shared_ptr<platform::WebSocketClient>(std::move(client).Value()));
        // As the app does: the signed-in user's token goes with every connect.
        remote::WebSocketStore::SetAccessToken([] {
            const auto user = service::Store::GetUser();
            return user && user->AccessToken ? *user->AccessToken : std::string();
        });
        auto webrtc = platform::GstWebRtc::Create(_context);
        if (!webrtc) {
            _error = "WebRTC: " + webrtc.Error();
            return;
        }
        _webrtc = std::move(webrtc).Value();
        _services.WebRtc = _webrtc.get();
        _services.Camera = options.Camera;
        _services.ExtraLocalAddresses = std::move(options.ExtraLocalAddresses);
        _installed.emplace(_services);
    }
    RemoteLink(const RemoteLink&) = delete;
    RemoteLink& operator=(const RemoteLink&) = delete;
    // Destroy whatever uses the link (the app with its screens, managers) first.
    ~RemoteLink() {
        _installed.reset();
        _webrtc.reset();
        _http.reset();
        remote::WebSocketStore::SetClient(nullptr);
        remote::WebSocketStore::SetAccessToken(nullptr);
        // Lets the closed connections' last callbacks run.
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
    }

    // Empty when every piece was made.
    const std::string& Error() const { return _error; }
    GMainContext* Context() const { return _context; }
    void Pump() { _pump->Pump(); }
    platform::GstWebRtc& WebRtc() const { return *_webrtc; }

private:
    std::string _error;
    GMainContext* _context = nullptr;
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<platform::SoupHttp> _http;
    std::unique_ptr<platform::GstWebRtc> _webrtc;
    // Installed once the link's parts are all there, until the link goes.
    service::AppServices _services;
    std::optional<service::ScopedAppServices> _installed;
};

}  // namespace test::support
