#pragma once
// One run of the app on the desktop: SDL, a window or the offscreen surface, the engine app with
// its clock and sound output, the renderer, input, the GLib pump, the display and orientation, the
// automation driver, and the frame loop that ties them together until the run ends.
//
// Frame loop: window events and input -> the script's step -> display size, orientation and
// keep-awake -> engine frame (pump, input, update, tasks, layout, drawing) -> the app-owned
// recorders' step -> pacing. Headless runs
// step a manual clock by 1/60 s per frame and keep pace with real time unless told to be fast.

#include <functional>
#include <string>

#include "app/AppOptions.h"
#include "render/PngWriter.h"

namespace engine {
class App;
}
namespace platform {
class Clipboard;
class Display;
}
namespace service {
struct AppServices;
}

namespace app {

// The desktop's facilities for the screens, alive for the whole run.
struct PlatformServices {
    using FrameListener = std::function<void(const render::RgbaImage& frame)>;

    platform::Clipboard& Clipboard;
    platform::Display& Display;
    // Hands every drawn frame to `listener` (an empty one stops it). Safe to keep and call after
    // the run: once the renderer is gone it does nothing.
    std::function<void(FrameListener listener)> SetFrameListener;
};

class Application {
public:
    // Registers the scenes the app knows (and wires what they need) and returns the one to start on.
    using SceneRegistry = std::function<std::string(engine::App&, const PlatformServices&)>;

    // `services` is the app's one AppServices object, which outlives the run: the run sets its
    // Display while the display exists (before the registry is called) and steps its recorders
    // once per frame, after the engine frame, so the camera recorder takes that frame's picture
    // and both deliver their file notifications.
    Application(AppOptions options, service::AppServices& services, SceneRegistry registry);

    // Runs until the window closes, the app quits, the limits of the options are reached or the
    // script ends. Returns the process exit code: 0, or 1 when the app could not start or a script
    // failed or did not get to its end.
    int Run();

private:
    // After each engine frame: the app-owned recorders' Update.
    void StepRecorders();

    AppOptions _options;
    service::AppServices& _services;
    SceneRegistry _registry;
};

// Ends the run at the next frame (from a signal handler: only sets a flag).
void RequestStop();

}  // namespace app
