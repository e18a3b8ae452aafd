/*
 * Keeps one shared behaviour and runs delayed callbacks as tasks on it. Instance relies on Awake
 * to record the new object, and OnDestroy clears that record so that a later Instance call can
 * make another.
 */
#include "shell/FrameTaskManager.h"

#include "engine/App.h"
#include "engine/Node.h"

namespace shell {

FrameTaskManager& FrameTaskManager::Instance() {
    if (FrameTaskManager* existing = instance.Get()) return *existing;
    engine::App& app = engine::App::Current();
    engine::Node& node = app.Scenes().Survivors().CreateRoot("FrameTaskManager");
    // Awake runs at once here (the survivors' scene is always live) and sets `instance`.
    return node.AddComponent<FrameTaskManager>();
}

void FrameTaskManager::Awake() {
    if (FrameTaskManager* existing = instance.Get(); existing && existing != this) {
        GetNode().Destroy();
        return;
    }
    instance = this;
    GetNode().DontDestroyOnLoad();
}

void FrameTaskManager::OnDestroy() {
    // A duplicate turned away in Awake is not the recorded one and must leave the record alone.
    if (instance.Get() == this) instance.Reset();
}

void FrameTaskManager::DelayExectutor(float delayInSeconds, std::function<void()> callback) {
    RunTask(Exectutor(delayInSeconds, std::move(callback)));
}

// The callback is taken by value so that the coroutine owns it during the wait.
engine::Task FrameTaskManager::Exectutor(float delayInSeconds, std::function<void()> callback) {
    co_await engine::Wait::RealSeconds(delayInSeconds);
    if (callback) callback();
}

}  // namespace shell
