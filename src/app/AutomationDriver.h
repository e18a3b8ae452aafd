#pragma once
// Runs an automation script against the running app, one step after the other across frames.
// Input steps make real SDL input events (mouse for taps, long presses and drags; two fingers for
// pinches; text-input events for typing; Escape for back) and hand them to the InputRouter, so
// they take the same path as the user's: hit testing decides what a tap reaches, and a hidden or
// covered node cannot be tapped. Input goes to the first active match of a path, expectations
// look at the first match, active or not. Drag distances are in the node's canvas units. Nodes
// kept across scene changes are under the scene name "DontDestroyOnLoad".
//
// A failed expectation, an unknown path or a failed screenshot stops the script; Failure() then
// names the step, its line and what was found instead.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AutomationScript.h"
#include "engine/Math.h"

namespace engine {
class App;
class Node;
}
namespace render {
class InputRouter;
class Renderer;
}

namespace app {

class AutomationDriver {
public:
    enum class State { Running, Finished, Failed };

    struct Hooks {
        std::function<void(int, int)> Resize;  // changes the display size in pixels
    };

    AutomationDriver(AutomationScript script, engine::App& app, render::InputRouter& input, render::Renderer& renderer,
                     Hooks hooks);

    // Called once per frame before the frame runs: does this frame's part of the current step
    // (and every following step that needs no frame of its own).
    State BeforeFrame();
    State Current() const { return _state; }
    const std::string& Failure() const { return _failure; }
    // Index of the step being run.
    std::size_t StepIndex() const { return _index; }
    const std::vector<ScriptStep>& Steps() const { return _script.Steps(); }

private:
    // Returns true when the step is done (the next one may start in the same frame).
    bool Run(const ScriptStep& step);
    void Fail(const ScriptStep& step, const std::string& what);
    engine::Node* Resolve(const ScriptStep& step, bool activeOnly);
    engine::Vec2 CentreOf(const engine::Node& node) const;
    float UnitsToPixels(const engine::Node& node) const;

    void MouseButton(bool down, engine::Vec2 pixels);
    void MouseMove(engine::Vec2 pixels);
    void Finger(int finger, int type, engine::Vec2 pixels);
    void Key(bool down, int keycode);
    void TypeText(const std::string& text);
    void WarnIfCovered(const ScriptStep& step, const engine::Node& node, engine::Vec2 point);

    AutomationScript _script;
    engine::App& _app;
    render::InputRouter& _input;
    render::Renderer& _renderer;
    Hooks _hooks;
    State _state = State::Running;
    std::string _failure;
    std::size_t _index = 0;

    // The current step's progress.
    int _phase = 0;
    double _startTime = 0;
    // When the current step was first tried (real time), for an expectation's grace.
    double _withinStart = 0;
    double _startRealTime = 0;
    long _framesLeft = 0;
    // The catalogue's answer that a select-video step waits for.
    struct Selection;
    std::shared_ptr<Selection> _selection;
    engine::Vec2 _from;
    engine::Vec2 _to;
    float _pinchRadius = 0;
};

}  // namespace app
