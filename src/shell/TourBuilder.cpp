/*
 * Builds the tour's nodes up front and leaves running it to TipController. For each step, Build
 * makes a hidden card, wires its buttons to the controller and appends a Tip holding the card and
 * the element to highlight. The controller's index selects from that list, so cards, tips and
 * steps share one order. Its Start renders the first step, so the list has to be filled by then.
 */
#include "shell/TourBuilder.h"

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "shell/ShellTexts.h"
#include "shell/TipController.h"
#include "ui/Kit.h"

namespace shell {
namespace {

// A step's card: its text over a row of buttons, the one that goes on at the right.
constexpr float kInfoHeight = 148;
constexpr float kButtonWidth = 112;

}  // namespace

std::vector<std::string> TourBuilder::PracticeTexts() {
    return {Texts::TourDelay, Texts::TourVideo, Texts::TourLayout, Texts::TourRecord};
}

TipController& TourBuilder::Build(engine::Node& parent, const std::vector<Step>& steps) {
    engine::Node& tour = ui::Panel(parent, "Tour", ui::Dark::Shade);
    auto& controller = tour.AddComponent<TipController>();
    // The cards stand near the bottom, clear of the tab bar.
    ui::MakeBox(tour, true, ui::Box{0, {ui::Gap::Large, ui::Gap::Large, 0, ui::Size::TabBar + ui::Gap::Large},
                                    engine::TextAlignment::LowerCenter});
    const int count = static_cast<int>(steps.size());
    for (int i = 0; i < count; ++i) {
        engine::Node& info = ui::Row(tour, "Info" + std::to_string(i),
                                     ui::Box{ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, 0, ui::Gap::Medium},
                                             engine::TextAlignment::LowerLeft});
        ui::ExpandWidth(info);
        ui::Fixed(info, -1, kInfoHeight);
        auto& background = info.AddComponent<engine::Image>();
        background.SetColor(ui::Light::Surface);
        background.SetCornerRadius(ui::Size::CardRadius);
        // The text fills the card above the buttons' row.
        engine::Text& text = ui::Caption(info, "Text", steps[i].Text, {ui::FontSize::Body, ui::Light::PrimaryText,
                                                                      engine::TextAlignment::UpperLeft, false,
                                                                      engine::TextOverflow::Wrap});
        text.GetNode().StretchToParent(ui::Gap::Large, ui::Gap::Large, ui::Gap::Large,
                                       ui::Size::TouchTarget + 2 * ui::Gap::Medium);

        // The first card has no way back; Step would refuse index -1 anyway.
        if (i > 0) {
            ui::ButtonStyle quiet;
            quiet.Background = ui::Light::Background;
            quiet.CaptionColor = ui::Light::PrimaryText;
            quiet.Width = kButtonWidth;
            ui::TextButton(info, "PrevBtn", Texts::TourPrev, quiet)
                .OnClick.AddListener(engine::Bind(&controller, &TipController::Prev));
        }
        // Takes up the free width, so the forward button stays at the right even on the first
        // card, which has nothing at its left.
        ui::Spacer(info);
        // With four steps this is i = 3. In a tour of one step, the first card is also the last
        // and gets just the closing button.
        const bool last = i == count - 1;
        ui::ButtonStyle forward;
        forward.Width = kButtonWidth;
        engine::Button& next = ui::TextButton(info, last ? "DoneBtn" : "NextBtn", last ? Texts::TourDone : Texts::TourNext, forward);
        // Next on the last card would only log a warning, since Step rejects an index past the
        // end, so this button has to call Finish.
        next.OnClick.AddListener(last ? engine::Bind(&controller, &TipController::Finish)
                                      : engine::Bind(&controller, &TipController::Next));
        // Cards start hidden; RenderTip activates the one for the current index, and Step hides it
        // before moving on.
        info.SetActive(false);

        Tip tip;
        // A null element is allowed: RenderTip then shows the card and returns before it makes a
        // highlight copy.
        tip.UIElement = steps[i].Element;
        tip.TipInfo = &info;
        controller.Tips.push_back(std::move(tip));
    }
    return controller;
}

}  // namespace shell
