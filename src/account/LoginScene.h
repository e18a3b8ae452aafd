#pragma once
// The layout of the sign-in screen "Login", built with the kit under its top-level object "Login":
// a light page with the top bar and its back button, the app's name and what signing in gives,
// the sign-in button, the agreement line (check box `Toggle` with the links to both legal pages),
// and the `Loading` overlay with its spinner, its line, the address and QR code shown when no
// browser could be opened, and the cancel button.

#include <string_view>

namespace engine {
class Scene;
}

namespace account {

class LoginScene {
public:
    // Node names scripts and tests find the elements by.
    static constexpr std::string_view Root = "Login";
    static constexpr std::string_view Page = "Page";
    static constexpr std::string_view Toggle = "Toggle";
    static constexpr std::string_view WxLogin = "WxLogin";
    static constexpr std::string_view OpenYHXY = "OpenYHXY";
    static constexpr std::string_view OpenYSZC = "OpenYSZC";
    static constexpr std::string_view Loading = "Loading";
    static constexpr std::string_view LoadingText = "LoadingText";
    static constexpr std::string_view LinkPanel = "LinkPanel";
    static constexpr std::string_view LinkText = "LinkText";
    static constexpr std::string_view LinkCode = "QRCode";
    static constexpr std::string_view Cancel = "Cancel";

    static void Build(engine::Scene& scene);
};

}  // namespace account
