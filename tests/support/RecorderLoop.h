#pragma once
// For tests of screens that record: steps the recorders once per frame, after the screens' own
// steps, as the app's frame loop does, so the camera recorder takes each frame's picture and the
// recorders' file notifications reach the screen on the main thread.
//
//   test::support::RecorderLoop::Install(scene, {&cameraRecorder, &screenRecorder});

#include <utility>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "platform/Recorder.h"

namespace test::support {

class RecorderLoop final : public engine::Behaviour {
public:
    explicit RecorderLoop(std::vector<platform::Recorder*> recorders) : _recorders(std::move(recorders)) {}

    // Adds the loop as a root of its own to `scene`, a loaded scene whose screens are already
    // awake: the loop's step then follows theirs in every frame, and goes with the scene.
    static RecorderLoop& Install(engine::Scene& scene, std::vector<platform::Recorder*> recorders) {
        return scene.CreateRoot("RecorderLoop").AddComponent<RecorderLoop>(std::move(recorders));
    }

    void Update() override {
        for (auto* recorder : _recorders)
            if (recorder) recorder->Update();
    }

    std::string TypeName() const override { return "RecorderLoop"; }

private:
    std::vector<platform::Recorder*> _recorders;
};

}  // namespace test::support
