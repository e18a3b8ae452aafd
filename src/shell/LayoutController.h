#pragma once
// The tab bar of the base screen "Layout": installs the front rule when the screen is created,
// starts on the "Home" tab, switches tabs (looks first, then the tab switch of MySceneManager as a
// frame task of this screen), and shows or hides the new-message markers.
//
// The new-message question goes to the service through the request helper on the app-wide task
// runner (both from the installed service::AppServices); without an HTTP client the markers keep
// their state and the missing client is logged.

#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Text.h"

namespace engine {
class Node;
}

namespace shell {

class LayoutController : public engine::Behaviour {
public:
    // Set by the layout.
    engine::Weak<engine::Node> LoadingPanel;
    // Each tab's looks: the icon shown while it is chosen, the one shown otherwise, its label.
    struct TabLook {
        std::string Name;
        engine::Weak<engine::Node> Active;
        engine::Weak<engine::Node> Inactive;
        engine::Weak<engine::Text> Label;
    };
    std::vector<TabLook> TabLooks;
    engine::Color Selected = engine::Color::Rgb(28, 28, 30);
    engine::Color Normal = engine::Color::Rgb(110, 110, 118);
    std::vector<engine::Weak<engine::Node>> MessageFlags;

    void Awake() override;
    void Start() override;

    // Bound to each tab button with the tab's name.
    void TabClick(const std::string& name);
    // Asks the service whether there are new messages (signed-in users only) and shows the
    // markers accordingly.
    void UpdateMessageFlagStatus();
    void UpdateMessageFlagToStatus(bool isShow);
    void PlayClickSound();

    // The screen a tab shows; empty for a name that is not a tab.
    static std::string ScreenOfTab(const std::string& tab);

    std::string TypeName() const override { return "LayoutController"; }
};

}  // namespace shell
