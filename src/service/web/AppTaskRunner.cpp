#include "service/web/AppTaskRunner.h"

#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Node.h"
#include "engine/Object.h"
#include "engine/Scene.h"

namespace service {
namespace {

struct RunnerState {
    AppTaskRunner::Runner Custom;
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
    RunnerState& s = State();
    if (s.Custom) {
        s.Custom(std::move(task));
        return;
    }
    DefaultOwner().RunTask(std::move(task));
}

void AppTaskRunner::SetRunner(Runner runner) { State().Custom = std::move(runner); }

}  // namespace service
