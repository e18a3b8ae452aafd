#pragma once
// Hands a bridge's answer to the app on the main thread in the next frame, as the phone's plug-ins
// answer later through callbacks: a survivor node "BridgeDispatcher" runs the queued calls at the
// start of its Update. Without an app the call runs at once.

#include <functional>
#include <vector>

#include "engine/Behaviour.h"

namespace platform {

class BridgeDispatcher : public engine::Behaviour {
public:
    // Main thread only.
    static void Post(std::function<void()> call);
    void Update() override;
    std::string TypeName() const override { return "BridgeDispatcher"; }

private:
    std::vector<std::function<void()>> _calls;
};

}  // namespace platform
