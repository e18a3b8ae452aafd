#include "remote/PairingCodeWatcher.h"

#include "remote/RTCSelectController.h"

namespace remote {

// Both run on the main thread, as the page's node is switched on or off (or destroyed).
void PairingCodeWatcher::OnEnable() {
    if (auto* panel = Panel.Get()) panel->PairingCodeVisible(true);
}

void PairingCodeWatcher::OnDisable() {
    if (auto* panel = Panel.Get()) panel->PairingCodeVisible(false);
}

}  // namespace remote
