#pragma once
// The phone's runtime storage permission on the desktop: desktop apps may write their files, so the
// stand-in grants, unless the `storage_permission` setting says "deny" (to try the app's refusal
// paths). The request answers through the same callback shape as the phone's, in the next frame.
//
// Implements: the permission check and request. Not: a dialog (there is nothing to ask).

#include <functional>
#include <string>
#include <vector>

namespace platform {

class StoragePermission {
public:
    static constexpr const char* ExternalStorageRead = "android.permission.READ_EXTERNAL_STORAGE";
    static constexpr const char* ExternalStorageWrite = "android.permission.WRITE_EXTERNAL_STORAGE";

    struct Callbacks {
        std::function<void(const std::string& permission)> PermissionGranted;
        std::function<void(const std::string& permission)> PermissionDenied;
    };

    // From the setting: true for "grant".
    static void SetGranted(bool granted) { _granted = granted; }
    static bool HasUserAuthorizedPermission(const std::string& permission);
    // Each permission is answered once, granted or denied, in the next frame.
    static void RequestUserPermissions(const std::vector<std::string>& permissions, Callbacks callbacks);

private:
    inline static bool _granted = true;
};

}  // namespace platform
