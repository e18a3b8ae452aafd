/*
 * Plays a parsed script against the running app by keeping an index into the steps and a phase
 * within the current one. BeforeFrame calls Run for the current step. Run does what that phase
 * allows and returns true once the step is over, false when it needs another frame or has called
 * Fail. Input steps resolve their node to a pixel position in the first phase and keep only that
 * position, then feed SDL events to the input router in later frames. Expectations look at the
 * scene tree directly and finish in the call where they hold. Waiting steps share the start time,
 * frame count and position fields, which is why each sets its own in phase 0.
 */
#include "app/AutomationDriver.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/NodePath.h"
#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Text.h"
#include "render/InputRouter.h"
#include "render/Renderer.h"
#include "platform/Clipboard.h"
#include "render/TextLayout.h"
#include "service/AppServices.h"
#include "service/Store.h"
#include "service/Video.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"

namespace app {
namespace {

using engine::Node;
using engine::Vec2;

// The synthetic touch screen's id; finger ids 1 and 2 make a pinch.
constexpr SDL_TouchID ScriptTouchId = 4242;
// Measured on the app clock, so at 1/60 s per frame the fingers travel for about 18 frames.
constexpr double PinchSeconds = 0.3;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Gives "none" for an empty list, so that a failure message never ends in a blank.
std::string SceneNames(const engine::SceneManager& scenes) {
    std::string names;
    for (const auto& scene : scenes.LoadedScenes()) {
        if (!names.empty()) names += ", ";
        names += scene->Name();
    }
    return names.empty() ? "none" : names;
}

// A node that belongs to no scene gives its bare path, without the leading scene name.
std::string FullPath(const Node& node) {
    const engine::Scene* scene = node.GetScene();
    return (scene ? scene->Name() + "/" : std::string()) + node.Path();
}

// What a node says as text: an input field's text, else its own Text, else the first Text below.
const std::string* TextOf(const Node& node) {
    // The field comes first because a Text on or below the same node would otherwise answer for
    // it. The pointer refers to the component's own string, so use it before the tree changes.
    if (const auto* field = node.GetComponent<engine::InputField>()) return &field->GetText();
    if (const auto* text = node.GetComponent<engine::Text>()) return &text->Content();
    if (const auto* text = node.GetComponentInChildren<engine::Text>(true)) return &text->Content();
    return nullptr;
}

}  // namespace

// Shared with the request's callbacks, which may outlive the driver.
struct AutomationDriver::Selection {
    // Set by whichever callback runs, with or without a match. The step polls it once per frame.
    bool Done = false;
    // Empty means success. The step fails with this text otherwise.
    std::string Error;
    std::shared_ptr<service::Video> Video;
};

// The app, input router and renderer are kept as references and must outlive the driver. The
// script and hooks are moved in and belong to it.
AutomationDriver::AutomationDriver(AutomationScript script, engine::App& app, render::InputRouter& input,
                                   render::Renderer& renderer, Hooks hooks)
    : _script(std::move(script)), _app(app), _input(input), _renderer(renderer), _hooks(std::move(hooks)) {}

// Finished and Failed are final: later calls return the same state and run nothing. While running,
// the loop goes on through steps that finish at once, so three log lines in a row are all done in
// a single call.
AutomationDriver::State AutomationDriver::BeforeFrame() {
    if (_state != State::Running) return _state;
    const auto& steps = _script.Steps();
    while (_index < steps.size()) {
        const ScriptStep& step = steps[_index];
        if (_phase == 0) {
            // Phase 0 means the step has not begun, so each step is logged once and its grace
            // period starts once, however many frames it takes.
            engine::Log::Info("script line " + std::to_string(step.Line) + ": " + step.Source);
            _withinStart = _app.Time().RealTime();
        }
        const bool done = Run(step);
        // With "within 2" first tried at real time 10.0, a failure at 11.9 is taken back and
        // retried, and one at 12.0 stands. Real time is used so that a paused app clock cannot
        // stretch the grace.
        if (_state == State::Failed && step.Within > 0 && _app.Time().RealTime() - _withinStart < step.Within) {
            // Not yet: the expectation may still come true. It is tried again next frame, and the
            // phase marks the step as begun so that its grace is not restarted.
            _state = State::Running;
            // Failure() must not report a message while the run is still going.
            _failure.clear();
            _phase = 1;
            return _state;
        }
        if (_state == State::Failed) return _state;
        if (!done) return _state;
        // The phase goes back to 0 together with the index, since the next step reads it to tell
        // whether it has begun.
        ++_index;
        _phase = 0;
    }
    // An empty script gets here on the first call.
    _state = State::Finished;
    return _state;
}

// Only records the failure and does not leave the step. Callers must return false right after it,
// and BeforeFrame then sees the Failed state. The index stays on the failing step.
void AutomationDriver::Fail(const ScriptStep& step, const std::string& what) {
    _state = State::Failed;
    _failure = "script line " + std::to_string(step.Line) + " (" + step.Source + "): " + what;
}

// Turns the step's path into a node. A null result means that Fail has already been called, so
// callers just return false. With `activeOnly` the first active match is taken, otherwise the
// first match of all.
Node* AutomationDriver::Resolve(const ScriptStep& step, bool activeOnly) {
    auto path = NodePath::Parse(step.Path);
    if (!path) {
        Fail(step, path.Error());
        return nullptr;
    }
    const engine::Scene* scene = _app.Scenes().GetSceneByName(path.Value().SceneName());
    // Nodes that survive scene changes ("click", the task runner) are found under their own scene.
    if (!scene && path.Value().SceneName() == _app.Scenes().Survivors().Name()) scene = &_app.Scenes().Survivors();
    if (!scene) {
        Fail(step, "scene " + Quoted(path.Value().SceneName()) + " is not loaded (loaded: " + SceneNames(_app.Scenes()) + ")");
        return nullptr;
    }
    std::vector<Node*> roots;
    for (const auto& root : scene->RootNodes()) roots.push_back(root.get());
    const auto matches = path.Value().Matches(roots);
    if (matches.empty()) {
        // Name what exists under the longest part of the path that does match.
        std::string hint = "top level: ";
        std::vector<Node*> parents;
        std::string prefix = step.Path;
        // Cuts one path segment at a time until something matches. For "Main/Canvas/Panel/Button"
        // it tries "Main/Canvas/Panel", then "Main/Canvas", and stops at the slash after the scene
        // name, where the root nodes serve as the hint instead.
        while (true) {
            const auto slash = prefix.rfind('/');
            if (slash == std::string::npos || slash <= path.Value().SceneName().size()) break;
            prefix = prefix.substr(0, slash);
            auto shorter = NodePath::Parse(prefix);
            // A shortened path need not parse. Going on is fine because the prefix gets shorter
            // each round, so the loop ends.
            if (!shorter) continue;
            parents = shorter.Value().Matches(roots);
            if (!parents.empty()) {
                hint = Quoted(prefix) + " has: ";
                break;
            }
        }
        std::vector<Node*> children;
        if (parents.empty()) {
            children = roots;
        } else {
            // Several nodes can match the prefix. Only the first one's children are listed.
            for (const auto& c : parents.front()->Children()) children.push_back(c.get());
        }
        std::string names;
        // Keeps the message short: with 20 children, 16 names are listed, followed by ", ...".
        for (std::size_t i = 0; i < children.size() && i < 16; ++i) names += (i ? ", " : "") + children[i]->Name();
        if (children.size() > 16) names += ", ...";
        Fail(step, "no node matches " + Quoted(step.Path) + " (" + hint + (names.empty() ? "no children" : names) + ")");
        return nullptr;
    }
    if (!activeOnly) return matches.front();
    for (Node* node : matches) {
        if (node->ActiveInHierarchy()) return node;
    }
    // The node exists but cannot be used, so the message says so and gives the first match, which
    // separates this case from a mistyped path.
    Fail(step, std::to_string(matches.size()) + " node(s) match " + Quoted(step.Path) + " but none is active (first: " +
                   FullPath(*matches.front()) + ")");
    return nullptr;
}

// The centre of the node's own rectangle taken through its world transform. The input steps use
// the result as display pixels.
Vec2 AutomationDriver::CentreOf(const Node& node) const {
    return node.LocalToWorld().Apply(node.LocalRect().Center());
}

// Looks for the canvas on the topmost ancestor only. With a scale factor of 2, a drag of 100 units
// moves 200 pixels. Without a canvas, or with a factor that is not positive, units count as
// pixels.
float AutomationDriver::UnitsToPixels(const Node& node) const {
    const Node* top = &node;
    while (top->Parent()) top = top->Parent();
    const auto* canvas = top->GetComponent<engine::Canvas>();
    return canvas && canvas->ScaleFactor() > 0 ? canvas->ScaleFactor() : 1.0f;
}

// Takes display pixels and converts them to window coordinates, since SDL mouse events are in
// window coordinates and whole numbers. The event goes straight to the router, not through SDL's
// queue.
void AutomationDriver::MouseMove(Vec2 pixels) {
    const Vec2 w = _input.ToWindow(pixels);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = 0;
    e.motion.x = static_cast<Sint32>(std::lround(w.x));
    e.motion.y = static_cast<Sint32>(std::lround(w.y));
    _input.Handle(e);
}

// Uses the same conversion and rounding as MouseMove, so a press lands exactly where the preceding
// move put the pointer.
void AutomationDriver::MouseButton(bool down, Vec2 pixels) {
    const Vec2 w = _input.ToWindow(pixels);
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(std::lround(w.x));
    e.button.y = static_cast<Sint32>(std::lround(w.y));
    _input.Handle(e);
}

// SDL finger positions are fractions of the surface, not pixels: x = 250 on a display 1000 wide
// becomes 0.25. A display of size zero gives 0 instead of a division by zero.
void AutomationDriver::Finger(int finger, int type, Vec2 pixels) {
    const Vec2 size = _app.DisplaySize();
    SDL_Event e{};
    e.type = static_cast<Uint32>(type);
    e.tfinger.touchId = ScriptTouchId;
    e.tfinger.fingerId = finger;
    e.tfinger.x = size.x > 0 ? pixels.x / size.x : 0;
    e.tfinger.y = size.y > 0 ? pixels.y / size.y : 0;
    e.tfinger.pressure = 1;
    _input.Handle(e);
}

// The scancode is looked up from the keycode, so the event carries both, as one from a real
// keyboard does.
void AutomationDriver::Key(bool down, int keycode) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = keycode;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(keycode);
    _input.Handle(e);
}

void AutomationDriver::TypeText(const std::string& text) {
    // SDL delivers text in pieces of fewer than 32 bytes, cut between characters.
    std::size_t at = 0;
    // Each round sends one event. If a character takes 3 bytes, twenty of them (60 bytes) go out
    // as two events of 30 bytes, because an eleventh would make 33.
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size()) {
            const std::size_t length = render::TextLayout::SequenceLength(static_cast<unsigned char>(text[end]));
            // Using >= leaves room for the terminating zero, which the zeroed event already holds.
            if (end + length - at >= SDL_TEXTINPUTEVENT_TEXT_SIZE) break;
            end += length;
        }
        // Nothing fitted, so another round would not advance either. Leaving here prevents an
        // endless loop.
        if (end == at) break;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // A character cut off at the end of the text can push `end` past its size, so the copy is
        // limited to the bytes that exist.
        std::memcpy(e.text.text, text.data() + at, std::min(end, text.size()) - at);
        _input.Handle(e);
        at = end;
    }
}

// Only logs. The step carries on and sends its input anyway, so the warning explains a later
// failure but does not cause one.
void AutomationDriver::WarnIfCovered(const ScriptStep& step, const Node& node, Vec2 point) {
    const Node* hit = _app.Events().HitTest(point);
    const std::string where = "(" + std::to_string(static_cast<int>(point.x)) + ", " + std::to_string(static_cast<int>(point.y)) + ")";
    // A hit on the node, on something inside it or on one of its ancestors counts as reaching it:
    // tapping a label whose parent button takes the pointer gives no warning.
    if (!hit) {
        engine::Log::Warning("script line " + std::to_string(step.Line) + ": nothing takes pointers at " + where);
    } else if (hit != &node && !hit->IsChildOf(node) && !node.IsChildOf(*hit)) {
        engine::Log::Warning("script line " + std::to_string(step.Line) + ": " + FullPath(node) + " is covered at " +
                             where + " by " + FullPath(*hit));
    }
}

// Does one frame's share of the step. False without a failure means "call again next frame". A
// phase must therefore be advanced before returning false, or the same action is repeated.
bool AutomationDriver::Run(const ScriptStep& step) {
    // App time, not real time: gestures and waits follow the clock the screens run on.
    const double now = _app.Time().Time();
    switch (step.Kind) {
        case StepKind::Tap:
        case StepKind::Type:
            // Press and release fall in different frames, so the engine runs a frame with the
            // button held.
            if (_phase == 0) {
                Node* node = Resolve(step, true);
                if (!node) return false;
                // Kept in pixels so that the release goes to the same point even if the node moves
                // or disappears in between.
                _to = CentreOf(*node) + Vec2{static_cast<float>(step.A), static_cast<float>(step.B)} * UnitsToPixels(*node);
                WarnIfCovered(step, *node, _to);
                MouseMove(_to);
                MouseButton(true, _to);
                _phase = 1;
                return false;
            }
            if (_phase == 1) {
                MouseButton(false, _to);
                _phase = 2;
                return false;
            }
            if (step.Kind == StepKind::Type && _phase == 2) {
                // Resolved again because the press and release may have changed the tree. No node
                // pointer is kept from one frame to the next.
                Node* node = Resolve(step, true);
                if (!node) return false;
                auto* wanted = node->GetComponentInChildren<engine::InputField>();
                auto* focused = _app.Events().FocusedInputField();
                if (!wanted) {
                    Fail(step, FullPath(*node) + " has no input field");
                    return false;
                }
                // Text events go to whatever has the focus, so typing without this check could
                // fill another field and go unnoticed.
                if (focused != wanted) {
                    Fail(step, "the tap did not focus " + FullPath(wanted->GetNode()) + " (focused: " +
                                   (focused ? FullPath(focused->GetNode()) : std::string("nothing")) + ")");
                    return false;
                }
                TypeText(step.Text);
                // One more frame passes before the step ends, so the next step sees the app after
                // it has run with the typed text.
                _phase = 3;
                return false;
            }
            return true;

        case StepKind::LongPress:
            if (_phase == 0) {
                Node* node = Resolve(step, true);
                if (!node) return false;
                _to = CentreOf(*node);
                WarnIfCovered(step, *node, _to);
                MouseMove(_to);
                MouseButton(true, _to);
                _startTime = now;
                _phase = 1;
                return false;
            }
            if (_phase == 1) {
                // The small tolerance makes up for rounding when frame times are added: thirty
                // steps of 1/60 s may come to slightly less than 0.5, which would hold the press
                // one frame too long.
                if (now - _startTime + 1e-9 >= step.A) {
                    MouseButton(false, _to);
                    _phase = 2;
                }
                return false;
            }
            return true;

        case StepKind::Drag:
            if (_phase == 0) {
                Node* node = Resolve(step, true);
                if (!node) return false;
                _from = CentreOf(*node);
                // The distance is in canvas units and is scaled to pixels here, once, so that
                // later frames only interpolate.
                _to = _from + Vec2{static_cast<float>(step.A), static_cast<float>(step.B)} * UnitsToPixels(*node);
                WarnIfCovered(step, *node, _from);
                MouseMove(_from);
                MouseButton(true, _from);
                _startTime = now;
                _phase = 1;
                return false;
            }
            if (_phase == 1) {
                // With 0.25 s, the pointer is 40% of the way after 0.1 s. Zero seconds jumps to
                // the end in one move, and the clamp makes the last move land on `_to` exactly.
                const double t = step.C > 0 ? std::min(1.0, (now - _startTime) / step.C) : 1.0;
                MouseMove(Vec2::Lerp(_from, _to, static_cast<float>(t)));
                // The release waits for the next frame, so the engine handles the final position
                // while the button is still down.
                if (t >= 1.0) _phase = 2;
                return false;
            }
            if (_phase == 2) {
                MouseButton(false, _to);
                _phase = 3;
                return false;
            }
            return true;

        case StepKind::Pinch: {
            if (_phase == 0) {
                Node* node = Resolve(step, true);
                if (!node) return false;
                _from = CentreOf(*node);
                const float scale = UnitsToPixels(*node);
                // Half the starting distance between the fingers, in pixels: a sixth of the
                // shorter side, but at least 20 canvas units. A 600 by 300 node at scale 2 gives
                // 100, and a 90 by 90 node at scale 1 gives 20 instead of 15.
                _pinchRadius = std::max(20.0f * scale, std::min(node->Width(), node->Height()) * scale / 6);
                WarnIfCovered(step, *node, _from);
                Finger(1, SDL_FINGERDOWN, _from - Vec2{_pinchRadius, 0});
                Finger(2, SDL_FINGERDOWN, _from + Vec2{_pinchRadius, 0});
                _startTime = now;
                _phase = 1;
                return false;
            }
            // Distance of each finger from the centre at progress t. With a radius of 100 and a
            // factor of 2 it is 150 halfway and 200 at the end. A factor below 1 brings the
            // fingers together.
            const auto spread = [&](double t) {
                return Vec2{_pinchRadius * static_cast<float>(1 + (step.A - 1) * t), 0};
            };
            if (_phase == 1) {
                const double t = std::min(1.0, (now - _startTime) / PinchSeconds);
                Finger(1, SDL_FINGERMOTION, _from - spread(t));
                Finger(2, SDL_FINGERMOTION, _from + spread(t));
                if (t >= 1.0) _phase = 2;
                return false;
            }
            if (_phase == 2) {
                // Lifted at the final spread, so the release itself adds no movement to the
                // gesture.
                Finger(1, SDL_FINGERUP, _from - spread(1));
                Finger(2, SDL_FINGERUP, _from + spread(1));
                _phase = 3;
                return false;
            }
            return true;
        }

        case StepKind::KeyBack:
            if (_phase == 0) {
                // Both events are sent before the same frame. The step then lets that frame run
                // before the next step begins.
                Key(true, SDLK_ESCAPE);
                Key(false, SDLK_ESCAPE);
                _phase = 1;
                return false;
            }
            return true;

        case StepKind::Wait:
            if (_phase == 0) {
                _startTime = now;
                _startRealTime = _app.Time().RealTime();
                _phase = 1;
                return false;
            }
            if (now - _startTime + 1e-9 >= step.A) return true;
            // At time scale 0 the app clock stands still and the test above would never pass, so
            // the wait falls back to real time.
            if (_app.Time().TimeScale() == 0 && _app.Time().RealTime() - _startRealTime >= step.A) {
                engine::Log::Warning("script line " + std::to_string(step.Line) +
                                     ": the app clock is paused; waited in real time instead");
                return true;
            }
            return false;

        case StepKind::Frames:
            if (_phase == 0) {
                _framesLeft = step.Count;
                _phase = 1;
            }
            // "frames 3" returns false three times, letting three frames run, and is done on the
            // fourth call. "frames 0" is done at once.
            if (_framesLeft == 0) return true;
            --_framesLeft;
            return false;

        case StepKind::Resize:
            if (_phase == 0) {
                // Without a hook the size stays as it is, but the step still takes its frame.
                if (_hooks.Resize) _hooks.Resize(static_cast<int>(step.A), static_cast<int>(step.B));
                _phase = 1;
                return false;
            }
            return true;

        case StepKind::ExpectText: {
            Node* node = Resolve(step, false);
            if (!node) return false;
            const std::string* text = TextOf(*node);
            if (!text) {
                Fail(step, FullPath(*node) + " shows no text");
                return false;
            }
            // Compares the whole string exactly, including case and spaces.
            if (*text != step.Text) {
                Fail(step, "found " + Quoted(*text));
                return false;
            }
            return true;
        }

        case StepKind::ExpectActive: {
            Node* node = Resolve(step, false);
            if (!node) return false;
            const bool active = node->ActiveInHierarchy();
            if (active != step.Flag) {
                std::string why = active ? "found active" : "found inactive";
                if (!active) {
                    // A node can be inactive because of an ancestor. Walking upwards names the
                    // nearest node that is itself switched off, which is the one to look at.
                    for (const Node* n = node; n; n = n->Parent()) {
                        if (!n->ActiveSelf()) {
                            why += " (" + FullPath(*n) + " is switched off)";
                            break;
                        }
                    }
                }
                Fail(step, why);
                return false;
            }
            return true;
        }

        case StepKind::ExpectScene: {
            const bool loaded = _app.Scenes().GetSceneByName(step.Path) != nullptr;
            if (loaded != step.Flag) {
                Fail(step, std::string(loaded ? "found loaded" : "found not loaded") + " (loaded: " +
                               SceneNames(_app.Scenes()) + ")");
                return false;
            }
            return true;
        }

        case StepKind::Screenshot: {
            auto written = _renderer.Screenshot(step.Path);
            if (!written) {
                Fail(step, written.Error());
                return false;
            }
            engine::Log::Info("script: screenshot " + step.Path);
            return true;
        }

        case StepKind::Log:
            engine::Log::Info("script: " + step.Text);
            return true;

        case StepKind::Clipboard: {
            service::AppServices* services = service::AppServices::Current();
            // Both the services object and its clipboard are optional, so each is checked before
            // use.
            if (!services || !services->Clipboard) {
                Fail(step, "this run has no clipboard");
                return false;
            }
            services->Clipboard->SetText(step.Text);
            return true;
        }

        case StepKind::SelectVideo: {
            if (_phase == 0) {
                if (!service::WebRequestHelper::GetHttp()) {
                    Fail(step, "this run has no HTTP client to ask the catalogue with");
                    return false;
                }
                _selection = std::make_shared<Selection>();
                // The callbacks hold only a weak pointer: if the driver is gone when the answer
                // arrives, lock() fails and they do nothing. The id is copied for the same reason,
                // since the step belongs to the driver.
                std::weak_ptr<Selection> pending = _selection;
                const std::string id = step.Path;
                // The newest list holds every public video of the catalogue.
                service::AppTaskRunner::Run(service::WebRequestHelper::Get<std::vector<service::Video>>(
                    service::Endpoints::UserVideos("test", service::OrderType::Latest),
                    [pending, id](std::vector<service::Video> videos) {
                        auto selection = pending.lock();
                        if (!selection) return;
                        selection->Done = true;
                        // Goes through the whole list, so if an id occurred twice the last one
                        // would be kept.
                        for (service::Video& video : videos)
                            if (video.Id == id) selection->Video = std::make_shared<service::Video>(std::move(video));
                        if (!selection->Video) selection->Error = "the catalogue has no video " + Quoted(id);
                    },
                    [pending](const std::string& error) {
                        if (auto selection = pending.lock()) {
                            selection->Done = true;
                            selection->Error = "the catalogue did not answer: " + error;
                        }
                    }));
                _phase = 1;
                return false;
            }
            // Polled once per frame until a callback has answered. The step sets no time limit of
            // its own.
            if (!_selection || !_selection->Done) return false;
            // Moving it out leaves the member empty for the next select-video step.
            const std::shared_ptr<Selection> selection = std::move(_selection);
            if (!selection->Error.empty()) {
                Fail(step, selection->Error);
                return false;
            }
            service::Store::SelecetedVideo = selection->Video;
            return true;
        }

        case StepKind::Drop:
            if (_phase == 0) {
                // Through SDL's own queue, as the window system's drop arrives: the frame loop
                // polls it at the start of the next frame and the input adapter hands it on.
                std::error_code error;
                // A relative path is taken from the current directory. The error code overload is
                // used so that a failure does not throw.
                const std::string path = std::filesystem::absolute(step.Path, error).string();
                SDL_Event e{};
                e.type = SDL_DROPFILE;
                // SDL expects the receiver of a drop event to release the name with SDL_free, so
                // it has to come from SDL's allocator.
                e.drop.file = SDL_strdup(path.c_str());
                e.drop.windowID = 0;
                // An event that was not queued has no receiver, so the name is still owned here
                // and is freed before failing.
                if (SDL_PushEvent(&e) != 1) {
                    SDL_free(e.drop.file);
                    Fail(step, std::string("SDL did not take the drop event: ") + SDL_GetError());
                    return false;
                }
                _phase = 1;
                return false;
            }
            return true;

        case StepKind::Open:
            if (_phase == 0) {
                if (auto opened = _app.Scenes().LoadScene(step.Path); !opened) {
                    Fail(step, opened.Error());
                    return false;
                }
                // A frame runs after the load request, before the next step looks for nodes.
                _phase = 1;
                return false;
            }
            return true;
    }
    return true;
}

}  // namespace app
