#pragma once
// The progress of one asynchronous scene load, shared by the scene manager and whoever started it.

#include <string>

#include "engine/Event.h"

namespace engine {

class AsyncOperation {
public:
    // 0 until the scene is built, 0.9 while built and waiting for activation, 1 when done.
    float Progress() const { return _progress; }
    bool IsDone() const { return _done; }
    // When false the built scene waits (at progress 0.9) until it is set to true. Default true.
    bool AllowSceneActivation() const { return _allowActivation; }
    void SetAllowSceneActivation(bool allow) { _allowActivation = allow; }
    const std::string& SceneName() const { return _sceneName; }
    // Called once when done (after the scene-loaded notification).
    Event<> Completed;

private:
    friend class SceneManager;
    std::string _sceneName;
    float _progress = 0;
    bool _done = false;
    bool _allowActivation = true;
};

}  // namespace engine
