#pragma once
// Where work that must outlive the screen that asked for it runs: the shared picture downloads
// and the response cache's background fetches: the installed AppServices' RunTask (the app's
// app-wide task runner); without one (and in tests that install none) tasks run on a node of the
// app's survivors' scene, which no scene load or unload destroys.


#include "engine/Task.h"

namespace service {

class AppTaskRunner {
public:
    // Starts `task` on the app-wide runner; it runs until it ends or the app shuts down.
    static void Run(engine::Task task);
};

}  // namespace service
