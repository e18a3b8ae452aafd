#pragma once
// Opening and closing screens by name, the way every screen does it: open loads the screen on top
// of the loaded ones (or alone, for the two single loads), close unloads it at the end of the frame.
// A name nobody registered is logged and changes nothing.

#include <string_view>

namespace shell {

class Screens {
public:
    // Loads `name` on top; it is shown from the next frame on.
    static bool Open(std::string_view name);
    // Loads `name` on top in the background, activated as soon as it is built, without an overlay.
    static bool OpenAsync(std::string_view name);
    // Closes every loaded screen and loads `name` as the only one.
    static bool OpenSingle(std::string_view name);
    // Unloads `name`; closing a screen that is not loaded does nothing.
    static void Close(std::string_view name);
    // Whether `name` is loaded right now.
    static bool IsOpen(std::string_view name);
};

}  // namespace shell
