/*
 * Passes a task to the installed AppServices' RunTask or, without one, to a root node made on
 * demand in the current app's survivors' scene.
 */
#include "service/web/AppTaskRunner.h"

#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Node.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "service/AppServices.h"

namespace service {
namespace {

// Owner is weak, so a destroyed node reads as empty and is made anew; OwnerApp shows when the node
// belongs to an earlier app.
struct RunnerState {
    engine::Weak<engine::Node> Owner;
    engine::App* OwnerApp = nullptr;
};

RunnerState& State() {
    static RunnerState state;
    return state;
}

engine::Node& DefaultOwner() {
    RunnerState& s = State();
    engine::App* app = engine::App::TryCurrent();
    ENGINE_ASSERT(app, "AppTaskRunner::Run: no app is running; create the engine::App (or TestApp) first");
    if (!s.Owner || s.OwnerApp != app) {
        s.Owner = &app->Scenes().Survivors().CreateRoot("AppTaskRunner");
        s.OwnerApp = app;
    }
    return *s.Owner.Get();
}

}  // namespace

void AppTaskRunner::Run(engine::Task task) {
    // Services may be installed with RunTask left empty, so both are tested.
    if (const AppServices* services = AppServices::Current(); services && services->RunTask) {
        services->RunTask(std::move(task));
        return;
    }
    DefaultOwner().RunTask(std::move(task));
}

}  // namespace service
