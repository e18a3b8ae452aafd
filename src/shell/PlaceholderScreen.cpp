#include "shell/PlaceholderScreen.h"

#include <functional>

#include "engine/Bind.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/CloseSceneController.h"
#include "ui/Kit.h"

namespace shell {

engine::SceneBuilder PlaceholderScreen::Builder(std::string screen, std::string title, Kind kind,
                                                std::string rootName) {
    // Everything is captured by value, since the function runs when the screen is loaded, long
    // after the arguments of Builder are gone.
    return [screen, title, kind, rootName](engine::Scene& scene) {
        engine::Node& canvas = ui::ScreenCanvas(scene, rootName);
        engine::Node& page = ui::FullRect(canvas, "Page");
        page.AddComponent<engine::Image>().SetColor(ui::Light::Background);
        ui::MakeBox(page, true, ui::Box{0, {ui::Gap::Large, ui::Gap::Large, ui::Size::TopBar, 0}});
        // A tab screen fills the display under the tab bar of "Layout"; its notice stays above it.
        if (kind == Kind::Tab) ui::ClearTabBar(page);
        // Stays empty for a tab, and the empty function is what tells the top bar to show no back
        // button.
        std::function<void()> back;
        if (kind == Kind::Overlay) {
            auto& closer = canvas.AddComponent<CloseSceneController>();
            closer.CloseOnBackKey(screen);
            back = engine::Bind(&closer, &CloseSceneController::CloseScene, screen);
        }
        ui::TopBar(page, title, back);
        engine::Text& note = ui::Label(page, "Notice", "此页面暂未开放",
                                       {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleCenter,
                                        false, engine::TextOverflow::Wrap});
        ui::ExpandBoth(note.GetNode());
    };
}

}  // namespace shell
