/*
 * Builds the creator page's node tree and ties it to a UserPageController. The controller is added
 * first, because the buttons bind to its methods and each part it needs later is stored in one of
 * its weak fields as it is made. Nothing is fetched here: counts start at "0", and names and
 * titles start empty until the controller fills them. The video card is built once as a hidden
 * template that the controller copies for each video. The message panel is added last so that it
 * lies over the rest.
 */
#include "classdetail/UserPageScreen.h"

#include <string>

#include "classdetail/ClassDetailNames.h"
#include "classdetail/CoverPicture.h"
#include "classdetail/UserPageController.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/CloseSceneController.h"
#include "shell/ScreenNames.h"
#include "shell/Spinner.h"
#include "ui/Kit.h"
#include "ui/Pinned.h"
#include "ui/UserPicture.h"

namespace classdetail {
namespace {

using C = UserPageController;
namespace N = ClassDetailNames;
namespace Words = ClassDetailTexts;

constexpr float PictureSide = 72;
constexpr float CoverHeight = 100;
constexpr float PanelWidth = 320;
constexpr float MessageHeight = 120;

// One of the four counts: the number over its caption.
engine::Text& Count(engine::Node& row, const char* name, const char* caption) {
    // The cell's name is the number's name with "Cell" added, so the two nodes can be told apart
    // in a search by name.
    engine::Node& cell = ui::Column(row, std::string(name) + "Cell", {ui::Gap::Tiny, {}, engine::TextAlignment::UpperCenter});
    ui::ExpandWidth(cell);
    engine::Text& number = ui::Label(cell, name, "0", {ui::FontSize::Large, ui::Light::PrimaryText,
                                                       engine::TextAlignment::MiddleCenter, true});
    ui::ExpandWidth(number.GetNode());
    engine::Text& words = ui::Label(cell, "Caption", caption, {ui::FontSize::Caption, ui::Light::SecondaryText,
                                                               engine::TextAlignment::MiddleCenter});
    ui::ExpandWidth(words.GetNode());
    // Only the number is handed back, for the controller to keep and set; the caption stays as it
    // is built here.
    return number;
}

// One video card: the cover (the card's button) with the like count over its lower corner, and
// the title under it.
engine::Node& VideoCard(engine::Node& parent) {
    // The controller finds the parts of each copy by their names and skips a part it does not
    // find, so a part renamed here alone would simply stay blank.
    engine::Node& card = ui::Column(parent, N::VideoTemplate, {ui::Gap::Small});
    // The cards of a row share it evenly, whatever their titles ask for.
    auto& element = ui::ExpandWidth(card);
    // With both widths at 0 a long title asks for no room of its own, and the whole row is left to
    // be shared out: of 300 units after the gap, two cards get 150 each.
    element.SetPreferredWidth(0);
    element.SetMinWidth(0);
    engine::Node& cover = card.AddChild(N::CardImage);
    ui::ExpandWidth(cover);
    // Only the height is a fixed number; the width follows the card.
    ui::Fixed(cover, -1, CoverHeight);
    auto& picture = cover.AddComponent<engine::Image>();
    // The neutral look while there is no picture; CoverPicture turns the colour to white when it
    // sets the texture.
    picture.SetColor(ui::Light::Divider);
    picture.SetCornerRadius(ui::Size::CornerRadius);
    // Gets no listener here: each copy is given its own, bound to the video it shows.
    cover.AddComponent<engine::Button>();
    // Set on the template, so that copies come with it. In a cover 150 wide and 100 high (aspect
    // 1.5), a 1600 by 900 picture (about 1.78) keeps 1.5 / 1.78, about 0.84 of its width, with
    // about 0.08 cut from each side.
    cover.AddComponent<CoverPicture>().Shown = CoverPicture::Mode::Fill;

    engine::Node& badge = ui::Pinned(cover.AddChild("Image"), {0, 1}, {0, 1}, {ui::Gap::Small, -ui::Gap::Small}, {64, 24});
    ui::MakeBox(badge, false, ui::Box{ui::Gap::Tiny, {ui::Gap::Small, ui::Gap::Small, 0, 0}, engine::TextAlignment::MiddleLeft});
    auto& disc = badge.AddComponent<engine::Image>();
    disc.SetColor(ui::Dark::Disc);
    // Half of the badge's height of 24, which makes its ends round.
    disc.SetCornerRadius(12);
    // The badge lies over part of the cover; without this the disc would catch the taps meant for
    // the cover's button.
    disc.SetRaycastTarget(false);
    engine::Node& heart = badge.AddChild(ui::IconName);
    ui::Fixed(heart, 14, 14);
    ui::Icon(heart, "Glyph", ui::Icons::Favorite, 14, engine::Color::White());
    ui::Label(badge, "LikedCount", "0", {ui::FontSize::Caption, engine::Color::White(), engine::TextAlignment::MiddleLeft});

    engine::Text& title = ui::Label(card, N::CardTitle, "", {ui::FontSize::Body, ui::Light::PrimaryText});
    ui::ExpandWidth(title.GetNode());
    return card;
}

// The panel is made once and afterwards only switched on and off, which is why typed text is still
// there when it is opened again.
void BuildFeedbackPanel(engine::Node& canvas, C& controller) {
    engine::Node& shade = ui::Overlay(canvas, N::FeedbackPanel, ui::Dark::Shade);
    ui::MakeBox(shade, true, ui::Box{0, {ui::Gap::Huge, ui::Gap::Huge, ui::Gap::Huge, ui::Gap::Huge},
                                     engine::TextAlignment::MiddleCenter});
    engine::Node& dialog = ui::Card(shade, "Dialog", ui::Light::Surface, ui::Gap::Medium);
    // The width is fixed and the height is left to the contents, whose one fixed part is the input
    // field.
    ui::Fixed(dialog, PanelWidth, -1);
    engine::Text& title = ui::Label(dialog, "Title", Words::FeedbackTitle,
                                    {ui::FontSize::Title, ui::Light::PrimaryText, engine::TextAlignment::MiddleCenter, true});
    ui::ExpandWidth(title.GetNode());
    engine::InputField& input = ui::TextArea(dialog, N::FeedbackInput, Words::FeedbackPlaceholder, 500);
    ui::ExpandWidth(input.GetNode());
    ui::Fixed(input.GetNode(), -1, MessageHeight);
    // SubmitFeedbackPanel reads the text through this reference and does nothing without it.
    controller.FeedbackInput = &input;
    engine::Node& buttons = ui::Row(dialog, "Buttons", ui::Box{ui::Gap::Medium});
    ui::ExpandWidth(buttons);
    ui::ButtonStyle quiet;
    quiet.Background = ui::Light::Divider;
    quiet.CaptionColor = ui::Light::PrimaryText;
    engine::Button& close = ui::TextButton(buttons, N::CloseFeedbackPanel, "取消", quiet);
    ui::ExpandWidth(close.GetNode());
    close.OnClick.AddListener(engine::Bind(&controller, &C::CloseFeedbackPanel));
    engine::Button& send = ui::TextButton(buttons, N::SubmitFeedbackPanel, Words::Send);
    ui::ExpandWidth(send.GetNode());
    send.OnClick.AddListener(engine::Bind(&controller, &C::SubmitFeedbackPanel));
    // Stays hidden until ShowFeedbackPanel has found a signed-in user.
    shade.SetActive(false);
    controller.FeedbackPanel = &shade;
}

}  // namespace

void UserPageScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<C>();
    // The back key closes the screen by its name, the same one that the top bar's button closes
    // through Back.
    canvas.AddComponent<shell::CloseSceneController>().CloseOnBackKey(std::string(shell::ScreenNames::UserPage));

    engine::Node& page = ui::Panel(canvas, "Page", ui::Light::Background);
    // The padding keeps a strip of the bar's height free, so that the list starts below the bar
    // and not under it.
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    ui::TopBar(page, Words::UserPageTitle, engine::Bind(&controller, &C::Back));

    ui::ScrollList scroll = ui::ScrollList::Make(
        page, N::Scroll, N::Content, ui::ScrollList::Vertical,
        ui::Box{ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Large, ui::Gap::Large}});
    ui::ExpandBoth(scroll.Viewport);
    engine::Node& content = scroll.Content;

    engine::Node& header = ui::Card(content, "Header", ui::Light::Surface, ui::Gap::Medium);
    ui::ExpandWidth(header);
    header.Get<engine::HVLayoutGroup>().SetChildAlignment(engine::TextAlignment::UpperCenter);
    controller.UserImage = &ui::RoundUserPicture(header, N::UserImage, PictureSide);
    engine::Text& name = ui::Label(header, N::UserName, "", {ui::FontSize::Title, ui::Light::PrimaryText,
                                                             engine::TextAlignment::MiddleCenter, true});
    ui::ExpandWidth(name.GetNode());
    controller.UserName = &name;
    engine::Node& counts = ui::Row(header, "Counts", {ui::Gap::Small});
    ui::ExpandWidth(counts);
    controller.LikedCount = &Count(counts, N::LikedCount, Words::LikedCaption);
    controller.FansCount = &Count(counts, N::FansCount, Words::FansCaption);
    controller.SubscriptionCount = &Count(counts, N::SubscriptionCount, Words::SubscriptionCaption);
    controller.VideoCount = &Count(counts, N::VideoCount, Words::VideoCaption);
    engine::Node& buttons = ui::Row(header, "Buttons", {ui::Gap::Medium});
    ui::ExpandWidth(buttons);
    // The caption is a starting value: ShowSubscription replaces it before the loading overlay is
    // lifted.
    engine::Button& subscribe = ui::TextButton(buttons, N::SubscribeBtn, Words::NotSubscribed);
    ui::ExpandWidth(subscribe.GetNode());
    subscribe.OnClick.AddListener(engine::Bind(&controller, &C::ToggleSubscription));
    // The node is kept and not the button, because the controller only looks for the caption below
    // it.
    controller.SubscribeBtn = &subscribe.GetNode();
    ui::ButtonStyle quiet;
    quiet.Background = ui::Light::Divider;
    quiet.CaptionColor = ui::Light::PrimaryText;
    engine::Button& message = ui::TextButton(buttons, N::ShowFeedbackPanel, Words::SendMessage, quiet);
    ui::ExpandWidth(message.GetNode());
    message.OnClick.AddListener(engine::Bind(&controller, &C::ShowFeedbackPanel));

    engine::Text& heading = ui::Label(content, "VideosHeading", Words::Videos,
                                      {ui::FontSize::ListTitle, ui::Light::PrimaryText, engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(heading.GetNode());
    // Stays empty here; PageArrived adds one row node for every CardsPerRow videos, and the column
    // stacks them.
    engine::Node& videos = ui::Column(content, N::VideoContainer, {ui::Gap::Large});
    ui::ExpandWidth(videos);
    controller.VideoContainer = &videos;

    // Over the column only, so that the top bar's back button works while the page loads.
    engine::Node& loading = ui::Overlay(scroll.Viewport, N::LoadingPanel, ui::Light::Background);
    // Centres the spinner. The controller shows this overlay in Awake and hides it at the end of
    // PageArrived, so it also stays when no page comes.
    ui::MakeBox(loading, true, ui::Box{0, {}, engine::TextAlignment::MiddleCenter});
    engine::Node& spinner = loading.AddChild("Spinner");
    ui::Fixed(spinner, 48, 48);
    ui::Icon(spinner, ui::IconName, ui::Icons::Autorenew, 36, ui::Light::SecondaryText);
    spinner.AddComponent<shell::Spinner>();
    controller.LoadingPanel = &loading;

    // The card lives outside the list, hidden; the list's rows hold copies.
    engine::Node& templates = ui::FullRect(canvas, N::Templates);
    ui::MakeBox(templates, true);
    controller.VideoTemplate = &VideoCard(templates);
    // Both the card and its holder are off, so the template itself is never seen or tapped; the
    // copies stand under the visible rows and are switched on one by one.
    controller.VideoTemplate.Get()->SetActive(false);
    templates.SetActive(false);

    // Built after the page, so that its shade also covers the top bar and the loading overlay.
    BuildFeedbackPanel(canvas, controller);
}

}  // namespace classdetail
