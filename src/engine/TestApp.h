#pragma once
// A headless app on a manual clock, for tests of controllers and screens and for automation runs:
// step frames with a chosen frame time, load scenes, and give pointer input in display pixels.
//
//   engine::TestApp t;                       // display 375 x 812 pixels: one unit per pixel
//   t.Scenes().Register("Home", BuildHome);
//   t.LoadScene("Home");                     // loads and runs the frame that activates it
//   t.Tap(t.CenterOf("Canvas/Top/LoginBtn"));
//   t.RunFor(0.5);

#include <functional>
#include <string>
#include <string_view>

#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Clock.h"
#include "engine/Node.h"

namespace engine {

class TestApp {
public:
    explicit TestApp(int displayWidth = 375, int displayHeight = 812, double frameSeconds = 1.0 / 60);
    ~TestApp();

    App& GetApp() { return _app; }
    App* operator->() { return &_app; }
    ManualClock& Clock() { return _clock; }
    SceneManager& Scenes() { return _app.Scenes(); }
    EventSystem& Events() { return _app.Events(); }
    FrameTime& Time() { return _app.Time(); }
    double FrameSeconds() const { return _frameSeconds; }
    void SetFrameSeconds(double seconds) { _frameSeconds = seconds; }

    // Advances the clock by `seconds` (the frame time when negative), then runs one frame.
    void Frame(double seconds = -1);
    void Frames(int count);
    // Runs frames of FrameSeconds until `seconds` of real time passed.
    void RunFor(double seconds);
    // Runs frames until the predicate holds; false when `maxSeconds` passed first.
    bool RunUntil(const std::function<bool()>& predicate, double maxSeconds = 10);

    // Loads a scene (synchronously, on top) and runs the frame in which it activates plus one
    // more, so its behaviours have had Awake, Start and one Update. Asserts on an unknown name.
    Scene& LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Additive);
    void UnloadScene(std::string_view name);

    // A node by path from a root of any live scene ("Canvas/Top/Title"), or null.
    Node* Find(std::string_view path) const;
    // The component T of the node at `path`; stops with a message when either is missing.
    template <class T>
    T& Get(std::string_view path) const {
        Node* node = Find(path);
        ENGINE_ASSERT(node, "TestApp::Get<T>(\"" + std::string(path) + "\"): no node at that path");
        return node->Get<T>();
    }
    // The centre of a node's rect in display pixels (asserts when the path is missing).
    Vec2 CenterOf(std::string_view path) const;
    static Vec2 CenterOf(const Node& node);

    // Pointer input: each call queues the events and runs one frame.
    void Press(Vec2 position, int pointerId = 0);
    void Move(Vec2 position, int pointerId = 0);
    void Release(Vec2 position, int pointerId = 0);
    // Press and release at one point, in two frames.
    void Tap(Vec2 position, int pointerId = 0);
    void Tap(std::string_view path) { Tap(CenterOf(path)); }
    // Press at `from`, move to `to` in `steps` frames, release at `to`.
    void Drag(Vec2 from, Vec2 to, int steps = 5, int pointerId = 0);
    void PressBack();

private:
    ManualClock _clock;
    App _app;
    double _frameSeconds;
};

}  // namespace engine
