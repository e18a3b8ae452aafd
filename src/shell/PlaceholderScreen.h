#pragma once
// The layout of a screen whose own layout and controller are not part of this build yet: a light
// page with the screen's title, a line saying it is not available yet, and (for overlays) a back
// button that closes it. Tab screens get no back button; they fill the display and keep their
// notice clear of the tab bar drawn over them. The screens'
// own folders replace these by registering their builders under the same names.

#include <string>

#include "engine/SceneManager.h"

namespace shell {

class PlaceholderScreen {
public:
    enum class Kind { Tab, Overlay };
    // `rootName` is the top-level object ("Canvas", or "Login" for the sign-in screen).
    static engine::SceneBuilder Builder(std::string screen, std::string title, Kind kind,
                                        std::string rootName = "Canvas");
};

}  // namespace shell
