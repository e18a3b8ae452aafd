/*
 * Answers from the single flag `_granted`, whichever permission is named; a request posts its
 * answers through BridgeDispatcher, in list order.
 */
#include "platform/bridges/StoragePermission.h"

#include "engine/Log.h"
#include "platform/bridges/BridgeDispatcher.h"

namespace platform {

bool StoragePermission::HasUserAuthorizedPermission(const std::string&) {
    return _granted;
}

void StoragePermission::RequestUserPermissions(const std::vector<std::string>& permissions, Callbacks callbacks) {
    // Captured at request time, so all permissions in one request get the same answer. An empty
    // callback is skipped after logging.
    const bool granted = _granted;
    BridgeDispatcher::Post([permissions, callbacks = std::move(callbacks), granted]() {
        for (const std::string& permission : permissions) {
            engine::Log::Info("Permission " + permission + (granted ? " granted" : " denied"));
            const auto& answer = granted ? callbacks.PermissionGranted : callbacks.PermissionDenied;
            if (answer) answer(permission);
        }
    });
}

}  // namespace platform
