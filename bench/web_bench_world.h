#pragma once
// The app side of the web benchmarks: a headless app whose frames pump the GLib context the
// libsoup client works on, the Store on a temporary data directory, and a screen whose "Canvas"
// owns the tasks. Frames run back to back, as fast as the network answers.

#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "platform/http/HttpTestSupport.h"
#include "platform/http/SoupHttp.h"
#include "platform/net/GLibMainContextPump.h"
#include "service/AppServices.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/web/WebRequestHelper.h"

namespace web_bench {

class World {
public:
    World(int apiPort, const std::string& caFile) {
        _context = g_main_context_new();
        g_main_context_push_thread_default(_context);
        _pump = std::make_unique<platform::GLibMainContextPump>(_context);
        _app = std::make_unique<engine::TestApp>();
        _app->GetApp().SetPumpCallback([this] { _pump->Pump(); });
        auto settings = service::Settings::Defaults();
        (void)settings.Set("service_host", "127.0.0.1");
        (void)settings.Set("api_port", std::to_string(apiPort));
        (void)settings.Set("data_dir", _dir.Path() + "/data");
        service::Store::Configure(std::move(settings));
        platform::SoupHttpOptions options;
        options.Context = _context;
        options.CaFile = caFile;
        _http = std::move(platform::SoupHttp::Create(options)).Value();
        _services.Http = _http.get();
        _installed.emplace(_services);
        _app->Scenes().Register("Screen", [](engine::Scene& scene) { scene.CreateRoot("Canvas"); });
        _app->LoadScene("Screen");
    }
    ~World() {
        _app.reset();
        _installed.reset();
        _http.reset();
        for (int i = 0; i < 20; ++i) _pump->Pump();
        _pump.reset();
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
    }

    GMainContext* Context() const { return _context; }
    platform::SoupHttp& Http() { return *_http; }
    engine::Node& Screen() { return *_app->Find("Canvas"); }
    void Frame() { _app->Frame(); }
    // Frames until `done` holds; false after 10 s.
    bool FramesUntil(const std::function<bool()>& done) {
        const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (!done()) {
            if (g_get_monotonic_time() > deadline) return false;
            _app->Frame();
        }
        return true;
    }

private:
    testing_http::TempDirectory _dir;
    GMainContext* _context = nullptr;
    std::unique_ptr<platform::GLibMainContextPump> _pump;
    std::unique_ptr<engine::TestApp> _app;
    std::unique_ptr<platform::SoupHttp> _http;
    service::AppServices _services;
    std::optional<service::ScopedAppServices> _installed;
};

}  // namespace web_bench
