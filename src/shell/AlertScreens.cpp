#include "shell/AlertScreens.h"

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/AlertController.h"
#include "shell/ShellTexts.h"
#include "ui/Kit.h"

namespace shell {
namespace {

using Action = void (AlertController::*)();

// The alert's card is as wide as a phone's dialog and as tall as its text needs.
constexpr float kCardWidth = 311;

void Build(engine::Scene& scene, const char* title, const char* body, const char* startLabel, Action start,
           const char* closeLabel, Action close) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<AlertController>();

    // The dim layer takes the taps meant for the screens below; the card sits in the middle.
    ui::Overlay(canvas, "Dim", engine::Color(0, 0, 0, 0.45f));
    ui::MakeBox(canvas, true, ui::Box{0, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Large, ui::Gap::Large},
                                      engine::TextAlignment::MiddleCenter});
    engine::Node& card = ui::Card(canvas, "Card", ui::Light::Surface, ui::Gap::Medium);
    ui::MakeBox(card, true, ui::Box{ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, 20, ui::Gap::Large}});
    // Its text asks to fill across; the card keeps its own width all the same.
    ui::Fixed(card, kCardWidth, -1).SetFlexibleWidth(0);

    engine::Text& titleText = ui::Label(card, "Title", title, {ui::FontSize::Title, ui::Light::PrimaryText,
                                                                engine::TextAlignment::MiddleCenter, true});
    ui::ExpandWidth(titleText.GetNode());
    engine::Text& message = ui::Label(card, "Message", body, {ui::FontSize::Body, ui::Light::SecondaryText,
                                                             engine::TextAlignment::UpperLeft, false,
                                                             engine::TextOverflow::Wrap});
    ui::ExpandWidth(message.GetNode());

    // The buttons stack under the text, full width, the one that goes on first: wide targets, and
    // room for captions of any length.
    ui::Fixed(card.AddChild("Gap"), 0, ui::Gap::Tiny);
    engine::Button& startButton = ui::TextButton(card, "StartBtn", startLabel);
    ui::ExpandWidth(startButton.GetNode());
    startButton.OnClick.AddListener(engine::Bind(&controller, start));
    ui::ButtonStyle quiet;
    quiet.Background = ui::Light::Background;
    quiet.CaptionColor = ui::Light::PrimaryText;
    engine::Button& closeButton = ui::TextButton(card, "CloseBtn", closeLabel, quiet);
    ui::ExpandWidth(closeButton.GetNode());
    closeButton.OnClick.AddListener(engine::Bind(&controller, close));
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
