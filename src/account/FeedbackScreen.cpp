/*
 * Builds the feedback form's node tree from the kit and wires it to a FeedbackController placed on
 * the canvas. The controller is added first because the back button, the send button and the input
 * link all refer to it. Taps then flow from the widgets into the controller, which reads the text
 * back through its `FeedbackInput`.
 */
#include "account/FeedbackScreen.h"

#include <string>

#include "account/FeedbackController.h"
#include "account/FeedbackTexts.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/CloseSceneController.h"
#include "shell/ScreenNames.h"
#include "ui/Kit.h"

namespace account {
namespace {

// Tall enough for several lines, low enough that the send button stays on a turned display.
constexpr float kInputHeight = 160;

}  // namespace

void FeedbackScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<FeedbackController>();
    // The system back key closes the form as its back button does.
    canvas.AddComponent<shell::CloseSceneController>().CloseOnBackKey(std::string(shell::ScreenNames::Feedback));

    engine::Node& page = ui::Panel(canvas, "Page", ui::Light::Background);
    // The third padding value adds the top bar's height to the usual gap, so that the prompt
    // begins below the bar instead of under it.
    ui::MakeBox(page, true, ui::Box{ui::Gap::Medium,
                                    {ui::Gap::Large, ui::Gap::Large, ui::Size::TopBar + ui::Gap::Large, ui::Gap::Large}});
    ui::TopBar(page, FeedbackTexts::Title, engine::Bind(&controller, &FeedbackController::Back));

    engine::Text& prompt = ui::Label(page, "Prompt", FeedbackTexts::Prompt,
                                     {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleLeft, false,
                                      engine::TextOverflow::Wrap});
    ui::ExpandWidth(prompt.GetNode());

    engine::InputField& input =
        ui::TextArea(page, FeedbackNames::FeedbackInput, FeedbackTexts::Placeholder, FeedbackTexts::MaxCharacters);
    ui::ExpandWidth(input.GetNode());
    // Only the height is fixed; -1 leaves the width to ExpandWidth.
    ui::Fixed(input.GetNode(), -1, kInputHeight);
    // Without this link SubmitFeedbackPanel returns at its first check, and the send button does
    // nothing.
    controller.FeedbackInput = &input;

    engine::Button& send = ui::TextButton(page, FeedbackNames::SubmitFeedbackPanel, FeedbackTexts::Send);
    ui::ExpandWidth(send.GetNode());
    send.OnClick.AddListener(engine::Bind(&controller, &FeedbackController::SubmitFeedbackPanel));
}

}  // namespace account
