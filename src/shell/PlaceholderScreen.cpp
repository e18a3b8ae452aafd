#include "shell/PlaceholderScreen.h"

#include "engine/Node.h"
#include "engine/Scene.h"
#include "shell/CloseSceneController.h"
#include "shell/Ui.h"

namespace shell {

engine::SceneBuilder PlaceholderScreen::Builder(std::string screen, std::string title, Kind kind,
                                                std::string rootName) {
    return [screen, title, kind, rootName](engine::Scene& scene) {
        engine::Node& canvas = Ui::ScreenCanvas(scene, rootName);
        engine::Node& page = Ui::Panel(canvas, "Page", Style::Background);
        if (kind == Kind::Tab) page.StretchToParent(0, 0, 0, Style::TabBarHeight);
        std::function<void()> back;
        if (kind == Kind::Overlay) {
            auto& closer = canvas.AddComponent<CloseSceneController>();
            closer.CloseOnBackKey(screen);
            engine::Weak<CloseSceneController> weak(&closer);
            back = [weak, screen]() {
                if (CloseSceneController* c = weak.Get()) c->CloseScene(screen);
            };
        }
        Ui::TopBar(page, title, back);
        engine::Node& note = Ui::Label(page, "Notice", "此页面暂未开放", 14, Style::SecondaryText,
                                       engine::TextAlignment::MiddleCenter);
        note.StretchToParent(16, Style::TopBarHeight, 16, 0);
    };
}

}  // namespace shell
