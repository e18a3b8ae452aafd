#include "shell/AlertScreens.h"

#include <functional>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "shell/AlertController.h"
#include "shell/ShellTexts.h"
#include "shell/Ui.h"

namespace shell {
namespace {

using Action = void (AlertController::*)();

void Build(engine::Scene& scene, const char* title, const char* body, const char* startLabel, Action start,
           const char* closeLabel, Action close) {
    engine::Node& canvas = Ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<AlertController>();
    engine::Weak<AlertController> weak(&controller);
    auto bind = [weak](Action action) {
        return [weak, action]() {
            if (AlertController* c = weak.Get()) (c->*action)();
        };
    };

    // The dim layer takes the taps meant for the screens below.
    Ui::Panel(canvas, "Dim", engine::Color(0, 0, 0, 0.45f));
    engine::Node& card = canvas.AddChild("Card");
    card.SetAnchor({0.5f, 0.5f});
    card.SetSize({311, 260});
    auto& background = card.AddComponent<engine::Image>();
    background.SetColor(Style::Surface);
    background.SetCornerRadius(12);

    engine::Node& titleNode = Ui::Label(card, "Title", title, 18, Style::PrimaryText, engine::TextAlignment::MiddleCenter);
    Ui::Place(titleNode, 16, 20, 279, 28);
    titleNode.Get<engine::Text>().SetBold(true);
    engine::Node& bodyNode = Ui::Label(card, "Message", body, 14, Style::SecondaryText, engine::TextAlignment::UpperLeft);
    Ui::Place(bodyNode, 24, 60, 263, 116);

    engine::Node& closeBtn = Ui::TextButton(card, "CloseBtn", closeLabel, Style::Background, Style::PrimaryText);
    Ui::Place(closeBtn, 16, 196, 131, 44);
    closeBtn.Get<engine::Button>().OnClick.AddListener(bind(close));
    engine::Node& startBtn = Ui::TextButton(card, "StartBtn", startLabel, Style::Selected, engine::Color::White());
    Ui::Place(startBtn, 164, 196, 131, 44);
    startBtn.Get<engine::Button>().OnClick.AddListener(bind(start));
}

}  // namespace

void AlertScreens::BuildAlert(engine::Scene& scene) {
    Build(scene, Texts::TipTitle, Texts::TipBody, Texts::TipStart, &AlertController::StartTip, Texts::TipClose,
          &AlertController::CloseStartTip);
}

void AlertScreens::BuildNewUserAlert(engine::Scene& scene) {
    Build(scene, Texts::NewUserTitle, Texts::NewUserBody, Texts::NewUserStart, &AlertController::NewUserAlertStartClicked,
          Texts::NewUserClose, &AlertController::CloseNewUserStart);
}

}  // namespace shell
