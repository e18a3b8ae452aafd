/*
 * Builds one node tree under a single canvas and connects it to the ProfileController added to
 * that canvas. The connection runs both ways: button listeners call the controller's methods,
 * while pointers to the nodes and labels it works with are stored in its fields. The controller
 * therefore has to exist before the first listener is bound. The page with its scrolling column
 * comes first, and the deletion dialog is added last as a sibling of the page, starting inactive.
 */
#include "account/ProfileScreen.h"

#include <functional>

#include "account/ProfileController.h"
#include "account/ProfileTexts.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "media/DoubleClickable.h"
#include "ui/Kit.h"
#include "ui/UserPicture.h"

namespace account {
namespace {

namespace Names = ProfileNames;
namespace Words = ProfileTexts;

// Fits the header row of height 80: centred there, the picture leaves (80 - 64) / 2 = 8 units
// above and below.
constexpr float kPictureSide = 64;
constexpr float kRowHeight = 48;
constexpr float kDialogWidth = 300;

// One row of a card: an icon, the caption and a chevron, the whole row a button named after the
// operation it runs.
engine::Button& Entry(engine::Node& card, const char* name, const char* icon, const char* caption,
                      std::function<void()> action, engine::Color color = ui::Light::PrimaryText) {
    engine::Node& row = ui::Row(card, name, ui::Box{ui::Gap::Medium, {ui::Gap::Tiny, ui::Gap::Tiny, 0, 0},
                                                    engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(row);
    // -1 leaves an axis to the layout, so ExpandWidth still decides the width while the height
    // stays at 48.
    ui::Fixed(row, -1, kRowHeight);
    // A transparent image gives the row a surface across its full area, so a tap between the icon
    // and the chevron also reaches the button.
    row.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
    auto& button = row.AddComponent<engine::Button>();
    button.OnClick.AddListener(std::move(action));

    engine::Node& glyph = row.AddChild(ui::IconName);
    // The slot is sized by FontSize::Icon and the glyph inside by FontSize::DenseIcon; a fixed
    // slot makes captions start at the same x in each row, whatever the glyph's own width.
    ui::Fixed(glyph, ui::FontSize::Icon, ui::FontSize::Icon);
    ui::Icon(glyph, "Glyph", icon, ui::FontSize::DenseIcon, color);
    engine::Text& text = ui::Label(row, ui::CaptionName, caption, {ui::FontSize::ListTitle, color});
    // The caption takes the width left over by the two fixed icon slots, which pushes the chevron
    // to the row's far end.
    ui::ExpandWidth(text.GetNode());
    engine::Node& chevron = row.AddChild("Chevron");
    ui::Fixed(chevron, ui::FontSize::Icon, ui::FontSize::Icon);
    ui::Icon(chevron, "Glyph", ui::Icons::ChevronRight, ui::FontSize::DenseIcon, ui::Light::SecondaryText);
    return button;
}

// The gap of 0 lets rows touch, so three of them take 3 x 48 = 144 units without dead strips
// between the tap areas.
engine::Node& RowCard(engine::Node& content, const char* name) {
    engine::Node& card = ui::Card(content, name, ui::Light::Surface, 0);
    ui::ExpandWidth(card);
    return card;
}

// The deletion's confirmation: a card in the middle of a shade that keeps taps off the page.
void BuildConfirmation(engine::Node& canvas, ProfileController& controller) {
    // The shade hangs from the canvas, not from the scrolling content, so it covers the page and
    // doesn't move with the column.
    engine::Node& shade = ui::Overlay(canvas, Names::DeleteConfirm, ui::Dark::Shade);
    ui::MakeBox(shade, true, ui::Box{0, {ui::Gap::Huge, ui::Gap::Huge, ui::Gap::Huge, ui::Gap::Huge},
                                     engine::TextAlignment::MiddleCenter});
    engine::Node& dialog = ui::Card(shade, "Dialog", ui::Light::Surface, ui::Gap::Medium);
    // Only the width is fixed; the height follows the content, so the wrapped body text can add
    // lines without being cut off.
    ui::Fixed(dialog, kDialogWidth, -1);
    engine::Text& title = ui::Label(dialog, "Title", Words::ConfirmTitle,
                                    {ui::FontSize::Title, ui::Light::PrimaryText, engine::TextAlignment::MiddleCenter, true});
    ui::ExpandWidth(title.GetNode());
    engine::Text& body = ui::Label(dialog, "Body", Words::ConfirmBody,
                                   {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleCenter, false,
                                    engine::TextOverflow::Wrap});
    ui::ExpandWidth(body.GetNode());

    engine::Node& buttons = ui::Row(dialog, "Buttons", ui::Box{ui::Gap::Medium});
    ui::ExpandWidth(buttons);
    ui::ButtonStyle quiet;
    quiet.Background = ui::Light::Divider;
    quiet.CaptionColor = ui::Light::PrimaryText;
    engine::Button& cancel = ui::TextButton(buttons, Names::Cancel, Words::ConfirmCancel, quiet);
    // Both buttons expand, so they share the row's width and neither is sized by its caption
    // alone.
    ui::ExpandWidth(cancel.GetNode());
    cancel.OnClick.AddListener(engine::Bind(&controller, &ProfileController::CancelDeleteAccount));
    ui::ButtonStyle danger;
    danger.Background = ui::Light::Accent;
    engine::Button& confirm = ui::TextButton(buttons, Names::Confirm, Words::ConfirmDelete, danger);
    ui::ExpandWidth(confirm.GetNode());
    // The account row runs DeleteAccount; ConfirmDeleteAccount is bound to this button alone,
    // which keeps the two steps of a deletion apart.
    confirm.OnClick.AddListener(engine::Bind(&controller, &ProfileController::ConfirmDeleteAccount));

    // Starts hidden, so opening the screen doesn't show the question. The controller receives the
    // shade, not the dialog, because switching the shade switches both together.
    shade.SetActive(false);
    controller.DeleteConfirm = &shade;
}

}  // namespace

void ProfileScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<ProfileController>();
    // Turns a controller method into a listener. The returned callback is made from the
    // controller's address, so it stays usable after Build and this lambda have ended, as long as
    // the controller component lives.
    auto bind = [&controller](void (ProfileController::*method)()) { return engine::Bind(&controller, method); };

    // The page fills the display; the tab bar is drawn over its lower edge, and the scrolling
    // column leaves room for it at its end.
    engine::Node& page = ui::Panel(canvas, "Page", ui::Light::Background);
    // The padding keeps the height of the title bar free, so the scrolling area begins below it.
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    ui::TopBar(page, Words::Title, nullptr);
    ui::ScrollList scroll = ui::ScrollList::Make(
        page, "Scroll", "Content", ui::ScrollList::Vertical,
        ui::Box{ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Large, ui::Gap::Large}});
    // The viewport takes all the space the page has left; only the content inside it grows with
    // the rows.
    ui::ExpandBoth(scroll.Viewport);
    ui::ClearTabBar(scroll.Content);
    engine::Node& content = scroll.Content;

    // Who is signed in: the picture, and beside it the name over the sign-in button.
    engine::Node& header = ui::Row(content, "Header", ui::Box{ui::Gap::Large, {}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(header);
    ui::Fixed(header, -1, 80);
    ui::UserPicture& picture = ui::RoundUserPicture(header, Names::UserImage, kPictureSide, Names::DefaultUserImage);
    controller.UserImage = &picture;
    // The placeholder is made by RoundUserPicture under the name passed above. Both fields thus
    // refer to parts of one picture, and replacing that picture means setting both again.
    controller.DefaultUserImage = picture.Placeholder;
    engine::Node& who = ui::Column(header, "Who", ui::Box{ui::Gap::Small, {}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(who);
    // Shows the guest text from the start, so the label is never blank before the controller
    // writes a name.
    engine::Text& name = ui::Label(who, Names::Name, Words::Guest,
                                   {ui::FontSize::Title, ui::Light::PrimaryText, engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(name.GetNode());
    ui::Fixed(name.GetNode(), -1, 24);
    controller.Name = &name;
    ui::ButtonStyle signIn;
    signIn.FontSize = ui::FontSize::Body;
    engine::Button& login = ui::TextButton(who, Names::LoginBtn, Words::SignIn, signIn);
    login.OnClick.AddListener(bind(&ProfileController::GoToLogin));
    // Keeps the whole node rather than its Button component, so background and caption can be
    // switched together with it.
    controller.LoginBtn = &login.GetNode();

    engine::Node& lists = RowCard(content, "Lists");
    Entry(lists, Names::GoToMyLiked, ui::Icons::Favorite, Words::MyLiked, bind(&ProfileController::GoToMyLiked));
    Entry(lists, Names::GoToCollected, ui::Icons::Star, Words::MyCollected, bind(&ProfileController::GoToCollected));
    Entry(lists, Names::GoToSubscription, ui::Icons::Subscriptions, Words::MySubscription,
          bind(&ProfileController::GoToSubscription));

    engine::Node& more = RowCard(content, "More");
    Entry(more, Names::GoToFeedback, ui::Icons::Feedback, Words::Feedback, bind(&ProfileController::GoToFeedback));
    Entry(more, Names::GoToYHXY, ui::Icons::Description, Words::UserAgreement, bind(&ProfileController::GoToYHXY));
    Entry(more, Names::GoToYSZC, ui::Icons::VerifiedUser, Words::PrivacyPolicy, bind(&ProfileController::GoToYSZC));

    engine::Node& account = RowCard(content, "Account");
    Entry(account, Names::Logout, ui::Icons::ExitToApp, Words::Logout, bind(&ProfileController::Logout));
    // The accent colour replaces Entry's default for both icon and caption and sets this row apart
    // from its neighbours; the chevron keeps its secondary colour.
    Entry(account, Names::DeleteAccount, ui::Icons::DeleteForever, Words::DeleteAccount,
          bind(&ProfileController::DeleteAccount), ui::Light::Accent);
    Entry(account, Names::Clean, ui::Icons::DeleteSweep, Words::Clean, bind(&ProfileController::Clean));

    // VersionText is static and is read once here, while the label is being built.
    engine::Text& version = ui::Label(content, Names::Version, ProfileController::VersionText(),
                                      {ui::FontSize::Caption, ui::Light::SecondaryText, engine::TextAlignment::MiddleCenter});
    ui::ExpandWidth(version.GetNode());
    ui::Fixed(version.GetNode(), -1, 32);
    controller.Version = &version;
    // A developer's entry: a long press on the version opens the light puzzle, which no screen of
    // the navigation offers.
    version.SetRaycastTarget(true);
    version.GetNode().AddComponent<media::DoubleClickable>().OnLongClick.AddListener(bind(&ProfileController::OpenPuzzle));

    // Comes after the page so that the shade lies over it, and needs the controller for its two
    // listeners and the DeleteConfirm field.
    BuildConfirmation(canvas, controller);
}

}  // namespace account
