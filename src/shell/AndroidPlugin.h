#pragma once
// The app's few direct calls to the phone that are not bridges of their own; on the desktop the
// short toast goes to the app's toast overlay.

#include <string>

namespace shell {

class AndroidPlugin {
public:
    // A short toast (about 2 s); used after a recording was saved.
    static void ShowToast(const std::string& message);
};

}  // namespace shell
