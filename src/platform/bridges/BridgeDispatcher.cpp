/*
 * Queues calls on a component created at the first Post and runs them in posting order at its next
 * Update.
 */
#include "platform/bridges/BridgeDispatcher.h"

#include "engine/App.h"
#include "engine/Node.h"

namespace platform {

void BridgeDispatcher::Post(std::function<void()> call) {
    engine::App* app = engine::App::TryCurrent();
    if (!app) {
        call();
        return;
    }
    engine::Scene& survivors = app->Scenes().Survivors();
    engine::Node* node = survivors.FindRoot("BridgeDispatcher");
    if (!node) {
        node = &survivors.CreateRoot("BridgeDispatcher");
        node->AddComponent<BridgeDispatcher>();
    }
    node->Get<BridgeDispatcher>()._calls.push_back(std::move(call));
}

void BridgeDispatcher::Update() {
    // Calls posted while these run wait for the next frame.
    std::vector<std::function<void()>> calls;
    // The swap empties the member first, so a call that posts again cannot invalidate the loop
    // below.
    calls.swap(_calls);
    for (auto& call : calls) call();
}

}  // namespace platform
