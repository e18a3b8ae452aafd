#pragma once
// The home screen measured as a person sees it: the real screen drawn by the real renderer
// offscreen at 375 x 812, its list given from the response cache (written as an earlier run would
// have left it), covers and pictures served over HTTP on loopback by a small server on the app's
// GLib context, and each frame's main-thread time taken over the engine frame and the drawing.

#include <glib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/CatalogueScenes.h"
#include "catalogue/HomeController.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "platform/http/HttpTestSupport.h"
#include "platform/http/SoupHttp.h"
#include "platform/http/TinyServer.h"
#include "platform/net/GLibMainContextPump.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"
#include "service/AppServices.h"
#include "service/Json.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/Video.h"
#include "service/web/CacheStore.h"
#include "shell/ScreenRegistry.h"

namespace catalogue_bench {

// Frame times in milliseconds.
struct FrameTimes {
    std::vector<double> Ms;
    double Max() const { return Ms.empty() ? 0 : *std::max_element(Ms.begin(), Ms.end()); }
    int Over(double budget) const {
        return static_cast<int>(std::count_if(Ms.begin(), Ms.end(), [budget](double ms) { return ms > budget; }));
    }
    double Percentile(double p) const {
        if (Ms.empty()) return 0;
        std::vector<double> sorted = Ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
    }
};

class World {
public:
    World() {
        _context = g_main_context_new();
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        // The picture server has a context and a thread of its own, as the app's in-process
        // service does: serving is not counted in the app's frames.
        _serverContext = g_main_context_new();
        _server = std::make_unique<testing_http::TinyServer>(_serverContext);
        auto settings = service::Settings::Defaults();
        (void)settings.Set("service_host", "127.0.0.1");
        // Nothing listens there: the lists come from the cache files alone.
        (void)settings.Set("api_port", "9");
        (void)settings.Set("data_dir", _dir.Path() + "/data");
        service::Store::Configure(std::move(settings));
        service::CacheStore::ClearMemory();
        platform::SoupHttpOptions options;
        options.Context = _context;
        _http = std::move(platform::SoupHttp::Create(options)).Value();
        _services.Http = _http.get();
        _installed.emplace(_services);
        _app = std::make_unique<engine::TestApp>(375, 812);
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        shell::ScreenRegistry::RegisterScreens(_app->Scenes());
        catalogue::RegisterScenes(_app->Scenes());
        shell::ScreenRegistry::InstallAppObjects(_app->GetApp(), _dir.Path() + "/click.wav");
    }
    ~World() {
        StopServing();
        _app.reset();
        _renderer.reset();
        _installed.reset();
        _http.reset();
        _server.reset();
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
        g_main_context_unref(_serverContext);
    }

    // After the answers are set: the server's thread starts answering.
    void StartServing() {
        _serving = true;
        _serverThread = std::thread([this] {
            // Server thread: owns the server's context, so the connections it accepts attach there.
            g_main_context_push_thread_default(_serverContext);
            while (_serving.load()) {
                while (g_main_context_iteration(_serverContext, FALSE)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            g_main_context_pop_thread_default(_serverContext);
        });
    }
    void StopServing() {
        _serving = false;
        if (_serverThread.joinable()) _serverThread.join();
    }

    // The real renderer; false (with the reason) when there is none.
    bool StartRenderer(std::string& why) {
        auto text = render::TextRenderer::Create();
        if (!text.Ok()) {
            why = "no text renderer: " + text.Error();
            return false;
        }
        _renderer = std::make_unique<render::Renderer>(_target, std::move(text.Value()));
        _renderer->InstallTextMeasurer(_app->GetApp());
        return true;
    }

    testing_http::TinyServer& Server() { return *_server; }
    engine::TestApp& App() { return *_app; }

    // The list the home screen will find in its cache for the hot list.
    void CacheHotList(const std::vector<service::Video>& videos) {
        std::filesystem::create_directories(_dir.Path() + "/data");
        testing_http::WriteFile(service::CacheStore::CachePath(catalogue::HomeController::CacheKeyOf("最热")),
                                service::ToJson(videos));
    }
    void CacheLatestList(const std::vector<service::Video>& videos) {
        testing_http::WriteFile(service::CacheStore::CachePath(catalogue::HomeController::CacheKeyOf("最新")),
                                service::ToJson(videos));
    }

    // One frame as the app runs it: the engine frame, then the drawing; its main-thread time.
    double TimedFrame() {
        const double cpuBegin = ThreadCpuMs();
        const auto begin = std::chrono::steady_clock::now();
        _app->Frame();
        const auto drawn = std::chrono::steady_clock::now();
        if (_renderer) _renderer->Draw(_app->GetApp());
        const auto end = std::chrono::steady_clock::now();
        LastDrawMs = std::chrono::duration<double, std::milli>(end - drawn).count();
        LastCpuMs = ThreadCpuMs() - cpuBegin;
        Cpu.Ms.push_back(LastCpuMs);
        return std::chrono::duration<double, std::milli>(end - begin).count();
    }
    // The drawing's share of the last timed frame, and the main thread's own CPU time in it (on a
    // busy machine the wall time also holds the waits for a core).
    double LastDrawMs = 0;
    double LastCpuMs = 0;
    FrameTimes Cpu;
    static double ThreadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    // Frames (timed into `times`) until `done` or `seconds` of real time.
    bool FramesUntil(FrameTimes& times, const std::function<bool()>& done, double seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            times.Ms.push_back(TimedFrame());
        }
        return true;
    }

    static service::Video Landscape(int i, std::string cover, std::string avatar) {
        service::Video video;
        video.Id = "v" + std::to_string(i);
        video.Title = "居家训练第" + std::to_string(i + 1) + "课";
        video.Width = 1280;
        video.Height = 720;
        video.VideoLengthInSecond = 300 + i;
        video.Liked = i;
        video.Favorited = i / 2;
        video.Comments = i / 3;
        video.ImageUrl = cover.empty() ? service::Text{} : service::Text{cover};
        video.Creator = service::UserBasicInfo{"c" + std::to_string(i % 7), "教练" + std::to_string(i % 7),
                                               avatar.empty() ? service::Text{} : service::Text{avatar}};
        return video;
    }

private:
    testing_http::TempDirectory _dir;
    GMainContext* _context = nullptr;
    GMainContext* _serverContext = nullptr;
    std::thread _serverThread;
    std::atomic<bool> _serving{false};
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<testing_http::TinyServer> _server;
    std::unique_ptr<platform::SoupHttp> _http;
    service::AppServices _services;
    std::optional<service::ScopedAppServices> _installed;
    std::unique_ptr<engine::TestApp> _app;
    render::OffscreenTarget _target{375, 812};
    std::unique_ptr<render::Renderer> _renderer;
};

}  // namespace catalogue_bench
