/*
 * Advances a manual clock and then runs one app frame; the timed loops, scene loading and input
 * helpers all go through this pair, so queued input has been followed by a frame by the time a
 * helper returns.
 */
#include "engine/TestApp.h"

#include "engine/Assert.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {

TestApp::TestApp(int displayWidth, int displayHeight, double frameSeconds)
    : _clock(0), _app(_clock), _frameSeconds(frameSeconds) {
    _app.SetDisplaySize(displayWidth, displayHeight);
}

TestApp::~TestApp() = default;

void TestApp::Frame(double seconds) {
    _clock.Advance(seconds < 0 ? _frameSeconds : seconds);
    _app.RunFrame();
}

void TestApp::Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
}

void TestApp::RunFor(double seconds) {
    // The small allowance absorbs rounding in the summed frame times: half a second at 1/60 takes
    // 30 frames, not 31.
    const double end = _clock.Now() + seconds - 1e-9;
    while (_clock.Now() < end) Frame();
}

bool TestApp::RunUntil(const std::function<bool()>& predicate, double maxSeconds) {
    const double end = _clock.Now() + maxSeconds;
    // The predicate is tested before the first frame and again after the last, so one that already
    // holds costs no frame.
    while (!predicate()) {
        if (_clock.Now() >= end) return false;
        Frame();
    }
    return true;
}

Scene& TestApp::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto result = _app.Scenes().LoadScene(name, mode);
    if (!result) Log::Error("TestApp::LoadScene: " + result.Error());
    ENGINE_ASSERT(result, "TestApp::LoadScene: register the scene's builder first");
    Frame();
    Frame();
    Scene* scene = nullptr;
    // Searching from the highest index down picks the last of several scenes with the same name.
    for (int i = _app.Scenes().SceneCount() - 1; i >= 0 && !scene; --i) {
        if (_app.Scenes().GetSceneAt(i)->Name() == name) scene = _app.Scenes().GetSceneAt(i);
    }
    ENGINE_ASSERT(scene, "TestApp::LoadScene: the scene did not load (did its builder throw?)");
    return *scene;
}

void TestApp::UnloadScene(std::string_view name) {
    _app.Scenes().UnloadScene(name);
    Frame();
}

Node* TestApp::Find(std::string_view path) const { return _app.Scenes().FindNode(path); }

Vec2 TestApp::CenterOf(const Node& node) {
    // Opposite corners average to the centre, also for a rotated rect.
    const auto corners = node.WorldCorners();
    return (corners[0] + corners[2]) * 0.5f;
}

Vec2 TestApp::CenterOf(std::string_view path) const {
    Node* node = Find(path);
    ENGINE_ASSERT(node, "TestApp::CenterOf: no node at that path");
    return node ? CenterOf(*node) : Vec2{};
}

void TestApp::Press(Vec2 position, int pointerId) {
    _app.Events().PointerDown(pointerId, position);
    Frame();
}

void TestApp::Move(Vec2 position, int pointerId) {
    _app.Events().PointerMove(pointerId, position);
    Frame();
}

void TestApp::Release(Vec2 position, int pointerId) {
    _app.Events().PointerUp(pointerId, position);
    Frame();
}

void TestApp::Tap(Vec2 position, int pointerId) {
    Press(position, pointerId);
    Release(position, pointerId);
}

void TestApp::Drag(Vec2 from, Vec2 to, int steps, int pointerId) {
    if (steps < 1) steps = 1;
    Press(from, pointerId);
    // With 5 steps from x 0 to 100 the moves land on 20, 40, 60, 80 and 100; with press and
    // release that is 7 frames. The cast avoids integer division.
    for (int i = 1; i <= steps; ++i) Move(Vec2::Lerp(from, to, static_cast<float>(i) / steps), pointerId);
    Release(to, pointerId);
}

void TestApp::PressBack() {
    _app.Events().KeyDown(Key::Back);
    Frame();
}

}  // namespace engine
