// The remote camera link on loopback, through the real service's relay and webrtcbin peers, under
// a 60 Hz frame loop: time from the camera request to the first remote picture on the receiving
// side, and picture latency from capture to the receiver's texture (read from the synthetic
// camera's embedded capture time).

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/Log.h"
#include "engine/TestApp.h"
#include "engine/Texture.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/camera/TimePattern.h"
#include "platform/gst/webrtc/GstWebRtc.h"
#include "platform/net/GLibMainContextPump.h"
#include "platform/ws/SoupWebSocket.h"
#include "remote/ConnectionManager.h"
#include "remote/WebSocketStore.h"
#include "server/Accounts.h"
#include "server/Catalogue.h"
#include "server/Database.h"
#include "server/Service.h"
#include "server/signal/SignalRelay.h"
#include "service/AppServices.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/Uuid.h"

namespace {

using Clock = std::chrono::steady_clock;

// The service, the app and the two managers of one measurement.
class RemoteWorld {
public:
    RemoteWorld() {
        // Log level, access token, socket client and settings are set through static calls, so
        // they act on the whole process rather than on this object. The destructor clears the
        // token and the client again.
        engine::Log::SetLevel(engine::LogLevel::Error);
        _dir = (std::filesystem::temp_directory_path() / "stepback-remote-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in the string's own buffer, so from here on _dir
        // holds the real folder name. This return, like the later early ones, leaves _ready false,
        // and the benchmarks check Ready() before they use the world.
        if (!mkdtemp(_dir.data())) return;
        server::ServiceOptions options;
        options.DataDirectory = _dir + "/service";
        options.Host = "127.0.0.1";
        // Port 0 lets the system choose a free port, so a run does not collide with a service
        // already listening. The signalling port that was chosen is read back through
        // _service->Port() for the settings.
        options.ApiPort = 0;
        options.Port = 0;
        options.GenerateSampleMedia = false;
        options.ConfigurePairingServer = server::SignalRelay::Configurer();
        auto running = server::Service::Start(options);
        if (!running.Ok()) return;
        _service = std::move(running).Value();
        // The relay lets a connection speak only for the user of its access token: both managers
        // belong to one signed-in person.
        if (!SignIn(options.DataDirectory)) return;
        // The callable holds its own copy of the token, so it does not refer to this object.
        remote::WebSocketStore::SetAccessToken([token = _accessToken] { return token; });
        _context = g_main_context_new();
        // GLib sources made on this thread attach to its thread-default context. The push
        // therefore comes before the socket client and WebRTC are created, and _pump is what runs
        // their callbacks.
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        _app = std::make_unique<engine::TestApp>();
        // The callback reaches _pump through this, which is why the destructor drops the app
        // before the pump.
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        auto settings = service::Settings::Defaults();
        (void)settings.Set("service_host", "127.0.0.1");
        (void)settings.Set("signal_port", std::to_string(_service->Port()));
        // Its own data folder, not "stepback-data" in the working directory.
        (void)settings.Set("data_dir", _dir + "/app");
        (void)settings.Set("stun_host", "");
        (void)settings.Set("turn_host", "");
        // The settings are in place before the socket client exists and before any manager
        // connects, so the connections are made with the bench service's host and port.
        service::Store::Configure(std::move(settings));
        platform::SoupWebSocketOptions ws;
        ws.Context = _context;
        // Gives the client the service's own CA certificate file, against which it can check the
        // loopback TLS connection.
        ws.CaFile = _service->CaCertificateFile();
        auto client = platform::SoupWebSocketClient::Create(ws);
        if (!client) return;
        remote::WebSocketStore::SetClient(std::shared_ptr<platform::WebSocketClient>(std::move(client).Value()));
        auto webrtc = platform::GstWebRtc::Create(_context);
        if (!webrtc) return;
        _webrtc = std::move(webrtc).Value();
        // _services holds plain pointers to the WebRTC object and the camera. Both must outlive
        // the installed scope, so the destructor resets _installed before _webrtc.
        _services.WebRtc = _webrtc.get();
        _services.Camera = &_camera;
        _services.ExtraLocalAddresses = {"127.0.0.1"};
        _installed.emplace(_services);
        _start = Clock::now();
        // Set after all the slow start-up work, so the first Frame does not hand the app one huge
        // time step.
        _last = _start;
        _ready = true;
    }
    // Teardown runs from the users to what they use: the app, the installed services, WebRTC, the
    // socket client, the GLib context and last the service. It also has to work after a
    // constructor that returned early, when some of these were never made.
    ~RemoteWorld() {
        _app.reset();
        _installed.reset();
        _webrtc.reset();
        remote::WebSocketStore::SetClient(nullptr);
        remote::WebSocketStore::SetAccessToken(nullptr);
        // The pump is made right after the context is pushed, so a null pump means there is no
        // context to pop or release.
        if (_pump) {
            // A few more turns let callbacks already queued by the closing objects run while their
            // context still exists.
            for (int i = 0; i < 20; ++i) _pump->Pump();
            _pump.reset();
            // The pop must happen on the thread that pushed, and before the constructor's
            // reference is given up.
            g_main_context_pop_thread_default(_context);
            g_main_context_unref(_context);
        }
        _service.reset();
        // The error_code overload reports a failed removal instead of throwing, which would end
        // the process if it happened in a destructor.
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }
    bool Ready() const { return _ready; }
    engine::TestApp& App() { return *_app; }
    const std::string& UserId() const { return _userId; }

    // One 60 Hz frame in real time: the managers' dispatch, the WebRTC update, the app's frame.
    void Frame(const std::vector<std::shared_ptr<remote::ConnectionManager>>& managers) {
        for (auto& m : managers) m->DispatchMessage();
        _webrtc->UpdateOnce(_app->Time().FrameCount(), _app->Time().RealTime());
        const auto now = Clock::now();
        // The app advances by the time really elapsed since the previous frame, not by a fixed
        // 1/60 s. Its RealTime thus keeps pace with the wall, which the latency measurement relies
        // on.
        _app->Frame(std::chrono::duration<double>(now - _last).count());
        _last = now;
        // The deadline counts from the start of the frame, so the work done above is part of the
        // 16.667 ms. A frame that took 20 ms does not sleep at all, and the lost time is not
        // caught up later.
        std::this_thread::sleep_until(now + std::chrono::microseconds(16667));
    }

private:
    // An account made and signed in straight through the service's database, as its sign-in
    // page would.
    bool SignIn(const std::string& serviceDirectory) {
        auto db = server::Database::Open(server::Service::DatabasePath(serviceDirectory));
        if (!db) return false;
        // Wall-clock milliseconds since 1970. The code is issued and redeemed with this same
        // value, so no time passes between the two steps.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        server::Accounts accounts(*db.Value(), 300);
        auto code = accounts.IssueCode("bench", "bench-passphrase", "", now);
        if (!code.Ok()) return false;
        server::Catalogue catalogue(*db.Value(), "https://127.0.0.1");
        auto user = accounts.Redeem(code.Value(), now, catalogue);
        // The id and the token are optional values, and both are needed: the id for the two
        // managers, the token for the relay.
        if (!user.Ok() || !user.Value().Id || !user.Value().AccessToken) return false;
        _userId = *user.Value().Id;
        _accessToken = *user.Value().AccessToken;
        return true;
    }

    std::string _dir;
    std::string _userId;
    std::string _accessToken;
    std::unique_ptr<server::RunningService> _service;
    GMainContext* _context = nullptr;
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<engine::TestApp> _app;
    std::unique_ptr<platform::GstWebRtc> _webrtc;
    service::AppServices _services;
    // Optional, because the scope may begin only after _services has been filled in, and must end
    // before the WebRTC object goes.
    std::optional<service::ScopedAppServices> _installed;
    platform::SyntheticCamera _camera;
    Clock::time_point _start, _last;
    bool _ready = false;
};

// A registered receiving phone and a camera client that serves its requests.
struct Pair {
    std::shared_ptr<remote::ConnectionManager> Phone, Camera;
    // Null until the receiving side delivers its first video texture; the wait loops poll it for
    // that.
    std::shared_ptr<engine::Texture> Picture;
    std::vector<std::shared_ptr<remote::ConnectionManager>> Both() const { return {Phone, Camera}; }
};

// Brings both ends onto the relay and returns true once the phone has heard of the camera client.
// The listeners keep a reference to pair, so it must stay at the same address while the managers
// can still call them.
bool Connect(RemoteWorld& world, Pair& pair) {
    const std::string user = world.UserId();
    // One user, but a fresh UUID for each end, so the two are distinct under one account and no
    // iteration reuses the ids of an earlier one.
    pair.Phone = std::make_shared<remote::ConnectionManager>(user, service::NewUuid());
    pair.Camera = std::make_shared<remote::ConnectionManager>(user, service::NewUuid());
    // Listeners are added before WebSocketConnect, so a connection that succeeds quickly cannot be
    // missed.
    pair.Phone->OnConnectSuccess.AddListener([&pair] { pair.Phone->RegisterClient("Server", "跳舞测试"); });
    bool announced = false;
    pair.Phone->OnClient.AddListener([&announced](const remote::ClientInfo&) { announced = true; });
    pair.Camera->OnConnectSuccess.AddListener([&pair] { pair.Camera->RegisterClient("Client", "bench camera"); });
    pair.Camera->ServeCameraRequests();
    pair.Phone->OnTrack.AddListener([&pair](const std::string&, const std::string&, const remote::Text&,
                                            const platform::RTCTrackEvent& event) {
        // For a track that is not video the cast gives null, and the track is ignored.
        if (auto video = std::dynamic_pointer_cast<platform::VideoStreamTrack>(event.Track))
            video->OnVideoReceived = [&pair](const std::shared_ptr<engine::Texture>& t) { pair.Picture = t; };
    });
    pair.Phone->WebSocketConnect();
    // The camera connects only after the phone has its ClientInfo, so that the phone is already
    // registered when the camera is announced. Each wait is limited to 300 frames, about 5 s.
    for (int i = 0; i < 300 && !pair.Phone->ClientInfo; ++i) world.Frame(pair.Both());
    pair.Camera->WebSocketConnect();
    for (int i = 0; i < 300 && !announced; ++i) world.Frame(pair.Both());
    return announced;
}

// Closes in two stages with frames in between, because messages move only while Frame runs: first
// the peer connection, then the two managers. The pair keeps both managers alive through the last
// ten frames.
void Finish(RemoteWorld& world, Pair& pair) {
    if (!pair.Phone->Connections.empty())
        pair.Phone->CloseRTCConnection(pair.Phone->Connections[0]->Id, pair.Camera->SocketId);
    for (int i = 0; i < 10; ++i) world.Frame(pair.Both());
    pair.Phone->Dispose();
    pair.Camera->Dispose();
    for (int i = 0; i < 10; ++i) world.Frame(pair.Both());
}

// Camera request to the first remote picture at 1280 x 720 (the bound: 2 s).
void BM_RequestToFirstRemotePicture(benchmark::State& state) {
    RemoteWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the service or WebRTC did not start");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        Pair pair;
        if (!Connect(world, pair)) {
            state.SkipWithError("the camera client was not announced");
            return;
        }
        // The clock starts once both ends are connected, so signing on to the relay is not part of
        // the result.
        const auto start = Clock::now();
        pair.Phone->RequestCamera(pair.Camera->SocketId, platform::SyntheticCamera::DefaultName, {1280, 720, 30});
        // The picture is noticed only after a whole Frame, its sleep included, so the result can
        // be up to about 17 ms too long. 600 frames make the 10 s limit.
        for (int i = 0; i < 600 && !pair.Picture; ++i) world.Frame(pair.Both());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!pair.Picture) {
            state.SkipWithError("no remote picture in 10 s");
            return;
        }
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        Finish(world, pair);
    }
    state.counters["worst_s"] = worst;
}
// With manual time the report uses only the value given to SetIterationTime; connecting and
// finishing are left out. The five iterations share one world, but each makes a new pair.
BENCHMARK(BM_RequestToFirstRemotePicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Capture to receiver texture, over 5 s of 1280 x 720 at 30 fps (the bound: 150 ms).
void BM_RemotePictureLatency(benchmark::State& state) {
    RemoteWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the service or WebRTC did not start");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        Pair pair;
        if (!Connect(world, pair)) {
            state.SkipWithError("the camera client was not announced");
            return;
        }
        pair.Phone->RequestCamera(pair.Camera->SocketId, platform::SyntheticCamera::DefaultName, {1280, 720, 30});
        // The first picture is awaited before the 5 s begin, so setting up the connection does not
        // count as latency.
        for (int i = 0; i < 600 && !pair.Picture; ++i) world.Frame(pair.Both());
        if (!pair.Picture) {
            state.SkipWithError("no remote picture in 10 s");
            return;
        }
        std::uint64_t seen = 0;
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < end) {
            world.Frame(pair.Both());
            // The loop runs at 60 Hz and the video at 30, so a picture is usually seen twice. Only
            // a new version counts; otherwise the ageing of a picture already shown would be added
            // as latency.
            if (pair.Picture->Version() == seen) continue;
            seen = pair.Picture->Version();
            auto captured = platform::TimePattern::Read(pair.Picture->Pixels(), pair.Picture->Width(),
                                                        pair.Picture->Height());
            // A picture whose time pattern cannot be read gives no sample, so the "pictures"
            // counter holds only the readable ones.
            if (!captured) continue;
            // Both times must be milliseconds on the same clock: an app time of 12.5 s and an
            // embedded 12400 give 100 ms.
            const double nowMs = world.App().Time().RealTime() * 1000.0;
            latencies.push_back(nowMs - static_cast<double>(*captured));
        }
        Finish(world, pair);
    }
    // An empty list would make the mean divide by zero and leave back() without an element.
    if (latencies.empty()) {
        state.SkipWithError("no readable capture time in the received pictures");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies) sum += l;
    state.counters["pictures"] = static_cast<double>(latencies.size());
    state.counters["mean_ms"] = sum / static_cast<double>(latencies.size());
    // The index stays below the size for any list that is not empty: 150 samples give index 142.
    state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100];
    state.counters["max_ms"] = latencies.back();
}
// A single iteration, since it already samples for 5 s. The results are the counters; the
// iteration time itself is just the length of the run.
BENCHMARK(BM_RemotePictureLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
