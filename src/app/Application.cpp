#include "app/Application.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "app/AutomationDriver.h"
#include "engine/App.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "media/ScaleByTwoFinger.h"
#include "platform/CameraRecorder.h"
#include "platform/ScreenRecorder.h"
#include "platform/desktop/DesktopDisplay.h"
#include "platform/desktop/SdlAudioOutput.h"
#include "platform/desktop/SdlClipboard.h"
#include "platform/net/GLibMainContextPump.h"
#include "render/InputRouter.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"
#include "render/WindowTarget.h"
#include "service/AppServices.h"

namespace app {
namespace {

// The phone-like start size of the display, in logical units (scaled down to fit the screen).
constexpr int StartWidth = 390;
constexpr int StartHeight = 844;
constexpr double HeadlessFrameSeconds = 1.0 / 60;
// A window's frames are paced by vsync; where the driver gives none (software drawing, some
// virtual displays) this cap keeps the loop from spinning.
constexpr double MinWindowFrameSeconds = 1.0 / 120;
// Frames before a script starts: the start scenes load in the first and are laid out in the second.
constexpr long StartupFrames = 2;

std::atomic<bool> StopRequested{false};

void LogStartFailure(const std::string& message) {
    engine::Log::Error(message);
}

}  // namespace

void RequestStop() { StopRequested = true; }

void Application::StepRecorders() {
    // The app owns the recorders, so its loop steps them whatever screen is open: a recording's
    // file notifications arrive even after the screen that started it has gone.
    if (_services.CameraRecorder) _services.CameraRecorder->Update();
    if (_services.ScreenRecorder) _services.ScreenRecorder->Update();
}

Application::Application(AppOptions options, service::AppServices& services, SceneRegistry registry)
    : _options(std::move(options)), _services(services), _registry(std::move(registry)) {}

int Application::Run() {
    const bool headless = _options.Headless;

    std::optional<AutomationScript> script;
    if (!_options.Script.empty()) {
        auto loaded = AutomationScript::Load(_options.Script);
        if (!loaded) {
            LogStartFailure(loaded.Error());
            return 1;
        }
        script = std::move(loaded.Value());
    }

    // The screen may sleep unless the app asks otherwise; the IME shows its own candidate window.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(headless ? SDL_INIT_EVENTS : (SDL_INIT_VIDEO | SDL_INIT_EVENTS)) != 0) {
        LogStartFailure(std::string("SDL: ") + SDL_GetError());
        return 1;
    }
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } sdlQuit;

    std::unique_ptr<render::RenderTarget> target;
    render::WindowTarget* window = nullptr;
    if (headless) {
        auto offscreen = std::make_unique<render::OffscreenTarget>(StartWidth, StartHeight);
        if (!offscreen->Valid()) {
            LogStartFailure("cannot make the offscreen drawing surface");
            return 1;
        }
        target = std::move(offscreen);
    } else {
        auto opened = render::WindowTarget::Open("Stepback", StartWidth, StartHeight);
        if (!opened) {
            LogStartFailure(opened.Error() + " (use --headless without a display)");
            return 1;
        }
        window = opened.Value().get();
        target = std::move(opened.Value());
    }

    auto text = render::TextRenderer::Create();
    if (!text) {
        LogStartFailure(text.Error());
        return 1;
    }

    // Headless runs play into SDL's "dummy" driver (silent, at real speed) unless SDL_AUDIODRIVER
    // names another. Declared before the app, so it outlives the app's pointer to it and is
    // closed before SDL quits.
    if (headless) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    platform::SdlAudioOutput audio;

    engine::SystemClock systemClock;
    engine::ManualClock manualClock;
    engine::Clock& clock = headless ? static_cast<engine::Clock&>(manualClock) : systemClock;
    engine::App app(clock);
    app.SetAudioOutput(&audio);

    render::Renderer renderer(*target, std::move(text.Value()));
    renderer.InstallTextMeasurer(app);

    std::unique_ptr<platform::Clipboard> clipboard;
    if (headless) clipboard = std::make_unique<platform::MemoryClipboard>();
    else clipboard = std::make_unique<platform::SdlClipboard>();

    // Window sizes are in screen units, the display in pixels: the ratio differs on dense screens.
    const auto pixelScale = [&]() -> std::pair<float, float> {
        if (!window || window->WindowWidth() <= 0 || window->WindowHeight() <= 0) return {1.0f, 1.0f};
        return {static_cast<float>(window->Width()) / window->WindowWidth(),
                static_cast<float>(window->Height()) / window->WindowHeight()};
    };
    const auto resizeDisplay = [&](int w, int h) {
        const auto [sx, sy] = pixelScale();
        target->Resize(static_cast<int>(std::lround(w / sx)), static_cast<int>(std::lround(h / sy)));
    };
    platform::DesktopDisplay::Surface surface;
    surface.Width = [&] { return target->Width(); };
    surface.Height = [&] { return target->Height(); };
    surface.Resize = resizeDisplay;
    if (window) surface.SetResizable = [window](bool resizable) { window->SetResizable(resizable); };
    platform::DesktopDisplay display(std::move(surface));

    render::InputRouter input(app, clipboard.get());
    // Ctrl with the mouse wheel is the desktop's pinch; the engine's input carries no modifiers.
    media::ScaleByTwoFinger::SetWheelModifierQuery([] { return (SDL_GetModState() & KMOD_CTRL) != 0; });
    struct WheelModifierReset {
        ~WheelModifierReset() { media::ScaleByTwoFinger::SetWheelModifierQuery({}); }
    } wheelModifierReset;
    input.SetRotateHandler([&] {
        if (display.RotateByUser()) engine::Log::Warning("Orientation: rotated to " + std::to_string(display.Width()) + "x" + std::to_string(display.Height()));
    });

    platform::GLibMainContextPump pump;
    app.SetPumpCallback([&] { pump.Pump(); });
    app.SetRenderCallback([&] {
        renderer.SetTime(app.Time().RealTime());
        renderer.DrawFrame(app);
    });

    // The frame hook outlives the renderer in whoever keeps it (a screen recorder): it reaches the
    // renderer through a cell that is emptied before the renderer goes.
    auto rendererCell = std::make_shared<render::Renderer*>(&renderer);
    struct RendererCellReset {
        std::shared_ptr<render::Renderer*> cell;
        ~RendererCellReset() { *cell = nullptr; }
    } rendererCellReset{rendererCell};
    PlatformServices services{*clipboard, display, [rendererCell](PlatformServices::FrameListener listener) {
                                  if (*rendererCell) (*rendererCell)->SetFrameListener(std::move(listener));
                              }};
    // The display goes with this run; the services forget it when the run ends.
    _services.Display = &display;
    _services.Clipboard = clipboard.get();
    struct DisplayReset {
        service::AppServices& services;
        ~DisplayReset() {
            services.Display = nullptr;
            services.Clipboard = nullptr;
        }
    } displayReset{_services};
    const std::string start = _registry(app, services);
    if (auto loaded = app.Scenes().LoadScene(start); !loaded) {
        LogStartFailure("cannot load the start scene: " + loaded.Error());
        return 1;
    }
    if (!_options.Open.empty()) {
        if (auto opened = app.Scenes().LoadScene(_options.Open); !opened) {
            std::string names;
            for (const auto& n : app.Scenes().RegisteredNames()) names += (names.empty() ? "" : ", ") + n;
            LogStartFailure("--open " + _options.Open + ": " + opened.Error() + " (scenes: " + names + ")");
            return 1;
        }
    }

    std::optional<AutomationDriver> driver;
    if (script) {
        AutomationDriver::Hooks hooks;
        hooks.Resize = resizeDisplay;
        driver.emplace(std::move(*script), app, input, renderer, std::move(hooks));
    }

    engine::OrientationPolicy appliedPolicy = engine::OrientationPolicy::Portrait;
    int exitCode = 0;
    long frames = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    bool running = true;
    bool reportedLag = false;
    while (running && !StopRequested) {
        const auto frameStart = std::chrono::steady_clock::now();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = false;
            else input.Handle(event);
        }
        if (!running) break;

        // The script starts once the start scenes are active and laid out (after two frames).
        if (driver && frames >= StartupFrames) {
            const auto state = driver->BeforeFrame();
            if (state == AutomationDriver::State::Failed) {
                engine::Log::Error(driver->Failure());
                std::fprintf(stderr, "%s\n", driver->Failure().c_str());
                exitCode = 1;
                break;
            }
            if (state == AutomationDriver::State::Finished) {
                engine::Log::Info("script: done");
                break;
            }
        }

        if (app.Orientation() != appliedPolicy) {
            appliedPolicy = app.Orientation();
            display.SetOrientation(appliedPolicy == engine::OrientationPolicy::Portrait
                                       ? platform::ScreenOrientation::Portrait
                                       : platform::ScreenOrientation::AutoRotation);
        }
        display.SetKeepAwake(app.KeepAwake());
        const auto [sx, sy] = pixelScale();
        input.SetPixelScale(sx, sy);
        app.SetDisplaySize(target->Width(), target->Height());

        app.RunFrame();
        StepRecorders();
        input.SyncTextInput();
        ++frames;

        if (app.QuitRequested()) break;
        if (_options.Frames && frames >= *_options.Frames) break;
        if (_options.Seconds && app.Time().RealTime() + 1e-9 >= *_options.Seconds) break;

        if (!headless) {
            std::this_thread::sleep_until(frameStart + std::chrono::duration<double>(MinWindowFrameSeconds));
        } else {
            manualClock.Advance(HeadlessFrameSeconds);
            if (!_options.Fast) {
                // Keep pace with real time, so media and network time agree with the app's. Frames
                // keep their fixed step when the machine is slower; that is reported once.
                const auto due = wallStart + std::chrono::duration<double>(frames * HeadlessFrameSeconds);
                const auto now = std::chrono::steady_clock::now();
                if (now > due + std::chrono::milliseconds(500) && !reportedLag) {
                    reportedLag = true;
                    engine::Log::Warning("Headless frames are slower than real time; the app clock falls behind");
                }
                std::this_thread::sleep_until(due);
            }
        }
    }

    if (driver && driver->Current() == AutomationDriver::State::Running) {
        // The window closed, a limit was reached or the run was interrupted first.
        const auto& steps = driver->Steps();
        const std::string at = driver->StepIndex() < steps.size()
                                   ? "at line " + std::to_string(steps[driver->StepIndex()].Line)
                                   : "before its end";
        const std::string message = "script stopped " + at + " before it finished";
        engine::Log::Error(message);
        std::fprintf(stderr, "%s\n", message.c_str());
        exitCode = 1;
    }

    if (!_options.Screenshot.empty()) {
        if (auto written = renderer.Screenshot(_options.Screenshot); !written) {
            engine::Log::Error("screenshot: " + written.Error());
            if (exitCode == 0) exitCode = 1;
        } else {
            engine::Log::Info("screenshot: " + _options.Screenshot);
        }
    }
    app.Scenes().Clear();
    return exitCode;
}

}  // namespace app
