#pragma once
// One running app: time, scenes, frame tasks, input and the frame loop. RunFrame does, in order:
// the platform pump callback, the input step, Update of every active behaviour (Start first for
// new ones), the frame-task step, the layout step, the render callback, end-of-frame tasks, and
// deferred destroys, unloads and loads. The platform also gives the display size (orientation is
// portrait when width < height) and reads the app's requests: keep the display awake, the
// orientation policy, quit.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioOutput.h"
#include "engine/Clock.h"
#include "engine/Event.h"
#include "engine/EventSystem.h"
#include "engine/FrameTime.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/SceneManager.h"
#include "engine/TaskScheduler.h"

namespace engine {

class Behaviour;
class Node;
class Text;

enum class OrientationPolicy { Portrait, AutoRotation };

class App {
public:
    // The clock is not owned and must outlive the app.
    explicit App(Clock& realClock);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The app created last and not yet destroyed (for code that has no node at hand).
    static App& Current();
    static App* TryCurrent();

    FrameTime& Time() { return _time; }
    const FrameTime& Time() const { return _time; }
    SceneManager& Scenes() { return _scenes; }
    const SceneManager& Scenes() const { return _scenes; }
    TaskScheduler& Tasks() { return _tasks; }
    EventSystem& Events() { return _events; }
    const EventSystem& Events() const { return _events; }
    Clock& RealClock() { return _clock; }

    // --- Display ---
    Vec2 DisplaySize() const { return _displaySize; }
    // Raises DisplaySizeChanged when the size differs.
    void SetDisplaySize(int width, int height);
    bool IsPortrait() const { return _displaySize.x < _displaySize.y; }
    Event<Vec2> DisplaySizeChanged;
    // The device's own orientation as reported by the platform (for cameras), in degrees 0, 90,
    // 180 or 270 clockwise from natural portrait.
    int DeviceRotation() const { return _deviceRotation; }
    void SetDeviceRotation(int degrees) { _deviceRotation = degrees; }

    // --- Requests the platform reads ---
    bool KeepAwake() const { return _keepAwake; }
    void SetKeepAwake(bool keep) { _keepAwake = keep; }
    OrientationPolicy Orientation() const { return _orientation; }
    void SetOrientation(OrientationPolicy policy) { _orientation = policy; }
    bool QuitRequested() const { return _quit; }
    void RequestQuit() { _quit = true; }

    // --- Platform hooks ---
    // Called first in every frame (GLib context iteration, window events).
    void SetPumpCallback(std::function<void()> pump) { _pump = std::move(pump); }
    // Called after layout (drawing).
    void SetRenderCallback(std::function<void()> render) { _render = std::move(render); }
    void SetAudioOutput(AudioOutput* output) { _audio = output; }
    AudioOutput* GetAudioOutput() const { return _audio; }
    // Measures text for layout: size in units of `text` when wrapped at maxWidth (<= 0: no wrap).
    // The renderer installs one that uses the real font; the default estimates.
    using TextMeasurer = std::function<Vec2(const Text& text, float maxWidth)>;
    void SetTextMeasurer(TextMeasurer measurer) { _measurer = std::move(measurer); }
    Vec2 MeasureText(const Text& text, float maxWidth) const;

    // --- Frame ---
    void RunFrame();

    // --- Engine internals ---
    void RegisterBehaviour(Behaviour& behaviour);
    void UnregisterBehaviour(Behaviour& behaviour);
    void QueueDestroy(Node& node);
    void ProcessDestroys();

private:
    void UpdateBehaviours();

    Clock& _clock;
    FrameTime _time;
    TaskScheduler _tasks;
    SceneManager _scenes;
    EventSystem _events;
    Vec2 _displaySize{375, 812};
    int _deviceRotation = 0;
    bool _keepAwake = false;
    OrientationPolicy _orientation = OrientationPolicy::Portrait;
    bool _quit = false;
    std::function<void()> _pump;
    std::function<void()> _render;
    AudioOutput* _audio = nullptr;
    TextMeasurer _measurer;
    std::vector<Behaviour*> _behaviours;
    std::vector<Weak<Node>> _pendingDestroys;
    App* _previousCurrent = nullptr;
};

}  // namespace engine
