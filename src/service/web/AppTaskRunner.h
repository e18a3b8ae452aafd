#pragma once
// Where work that must outlive the screen that asked for it runs: the shared picture downloads
// and the response cache's background fetches. The app wires this to its app-wide task runner at
// start-up; until then (and in tests) tasks run on a node of the app's survivors' scene, which
// no scene load or unload destroys.

#include <functional>

#include "engine/Task.h"

namespace service {

class AppTaskRunner {
public:
    using Runner = std::function<void(engine::Task)>;

    // Starts `task` on the app-wide runner; it runs until it ends or the app shuts down.
    static void Run(engine::Task task);
    // Replaces the runner; an empty function restores the survivors'-scene default.
    static void SetRunner(Runner runner);
};

}  // namespace service
