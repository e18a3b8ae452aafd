#pragma once
// The app-wide runner for work that must outlive the screen that asked for it: DelayExectutor
// calls back after a number of real seconds even when the asking screen has been closed. One
// instance per app, on its own node "FrameTaskManager" that survives screen loads and unloads.

#include <functional>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace shell {

class FrameTaskManager : public engine::Behaviour {
public:
    // The single instance; made on first use (on a new survivor node) when none exists.
    static FrameTaskManager& Instance();
    // The instance if there is one, without making it.
    static FrameTaskManager* Existing() { return instance.Get(); }

    // Calls `callback` once, `delayInSeconds` of real time from now (unaffected by the app clock's
    // scale or pause).
    void DelayExectutor(float delayInSeconds, std::function<void()> callback);

    void Awake() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "FrameTaskManager"; }

private:
    static engine::Task Exectutor(float delayInSeconds, std::function<void()> callback);
    inline static engine::Weak<FrameTaskManager> instance;
};

}  // namespace shell
