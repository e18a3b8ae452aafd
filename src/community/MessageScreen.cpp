/*
 * Builds the node tree of the messages tab and hands the changeable parts to one controller on the
 * canvas. The controller is added first, because the button callbacks bind to it and its fields
 * are filled as the nodes appear. Apart from the look of the first filter, whatever depends on
 * state starts hidden: the other chosen looks, the empty state, its sign-in button and the loading
 * cover. The rows themselves are not made here; only a hidden template is, which the controller
 * needs for its list.
 */
#include "community/MessageScreen.h"

#include "community/MessageController.h"
#include "community/MessageNames.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/Spinner.h"
#include "ui/Kit.h"
#include "ui/TabBarClearance.h"
#include "ui/UserPicture.h"
#include "ui/Pinned.h"

namespace community {

namespace {

using C = MessageController;
namespace N = MessageNames;

// With the picture at 48, a row of 72 has 24 to spare, so a centred picture gets 12 above and 12
// below.
constexpr float RowHeight = 72;
constexpr float PictureSize = 48;
constexpr float UnReadDot = 10;

// A filter button: a light surface with its caption, and over it the chosen look "Active" (the
// selected colour with the caption in white), shown for one filter at a time.
engine::Node& FilterButton(engine::Node& row, const char* name, const char* caption, C& controller, void (C::*click)()) {
    ui::ButtonStyle style;
    style.Background = ui::Light::Surface;
    style.CaptionColor = ui::Light::PrimaryText;
    style.FontSize = ui::FontSize::Body;
    style.Radius = ui::Size::CornerRadius;
    engine::Button& button = ui::TextButton(row, name, caption, style);
    engine::Node& node = button.GetNode();
    ui::ExpandWidth(node);
    // The panel covers the button's own caption, so it carries a second copy in white; changing
    // the wording means changing both, which is why both take the same argument.
    engine::Node& active = ui::Panel(node, N::Active, ui::Light::Selected);
    active.Get<engine::Image>().SetCornerRadius(ui::Size::CornerRadius);
    // The panel lies over the button, so it must let taps through or a chosen filter could not be
    // tapped again.
    active.Get<engine::Image>().SetRaycastTarget(false);
    ui::Caption(active, ui::CaptionName, caption,
                {ui::FontSize::Body, engine::Color::White(), engine::TextAlignment::MiddleCenter, true});
    // Each button starts unchosen; Build then turns on exactly one.
    active.SetActive(false);
    button.OnClick.AddListener(engine::Bind(&controller, click));
    return node;
}

// One thread row: the other person's round picture with the unread dot at its corner, then their
// name and the time on one line and the thread's title under them.
engine::Node& RowTemplate(engine::Node& parent) {
    engine::Node& row = ui::Row(parent, N::MessageTemplate,
                                {ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Medium, ui::Gap::Medium},
                                 engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(row);
    ui::Fixed(row, -1, RowHeight);
    row.AddComponent<engine::Image>().SetColor(ui::Light::Surface);
    row.AddComponent<engine::Button>();

    // The child names from here down are spelled out again as paths in MessageNames, such as
    // "UserInfo/UnRead" and "Info/UserAndTime/Time". Renaming or moving a node here means changing
    // its path there too.
    engine::Node& userInfo = row.AddChild("UserInfo");
    ui::Fixed(userInfo, PictureSize, PictureSize);
    ui::RoundUserPicture(userInfo, "UserImage", PictureSize);
    engine::Node& unread = ui::Pinned(userInfo.AddChild("UnRead"), {1, 0}, {1, 0}, {0, 0}, {UnReadDot, UnReadDot});
    auto& dot = unread.AddComponent<engine::Image>();
    dot.SetColor(ui::Light::Accent);
    // Half the side, 5 for a dot of 10, rounds the square into a circle.
    dot.SetCornerRadius(UnReadDot / 2);
    dot.SetRaycastTarget(false);

    engine::Node& info = ui::Column(row, "Info", {ui::Gap::Tiny});
    ui::ExpandWidth(info);
    engine::Node& userAndTime = ui::Row(info, "UserAndTime", {ui::Gap::Small, {}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(userAndTime);
    engine::Text& name = ui::Label(userAndTime, "UserName", "", {ui::FontSize::ListTitle, ui::Light::PrimaryText,
                                                                 engine::TextAlignment::MiddleLeft, true});
    // The name takes the spare width, which pushes the time to the row's right end.
    ui::ExpandWidth(name.GetNode());
    ui::Label(userAndTime, "Time", "00-00 00:00", {ui::FontSize::Caption, ui::Light::SecondaryText,
                                                   engine::TextAlignment::MiddleRight});
    engine::Text& title = ui::Label(info, "Message", "", {ui::FontSize::Body, ui::Light::SecondaryText});
    ui::ExpandWidth(title.GetNode());
    return row;
}

}  // namespace

void MessageScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<MessageController>();

    // A tab screen: the whole display, with the tab bar drawn over its foot; the list's last rows
    // scroll out from under the bar.
    engine::Node& page = ui::FullRect(canvas, "Page");
    page.AddComponent<engine::Image>().SetColor(ui::Light::Background);
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    // A tab has nothing to go back to, so no callback is given where the thread screen passes its
    // Back.
    ui::TopBar(page, "消息", nullptr);

    engine::Node& filters = ui::Row(page, "Filters", {ui::Gap::Small, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Medium, ui::Gap::Medium}});
    ui::ExpandWidth(filters);
    // The buttons stand in the order of the filter indexes 0 to 3 that MessageController::Filter
    // takes.
    controller.ShowAll = &FilterButton(filters, N::ShowAll, "全部", controller, &C::ShowAllClick);
    controller.ShowAward = &FilterButton(filters, N::ShowAward, "任务", controller, &C::ShowAwardClick);
    controller.ShowUnRead = &FilterButton(filters, N::ShowUnRead, "未读", controller, &C::ShowUnReadClick);
    controller.ShowCustom = &FilterButton(filters, N::ShowCustom, "私信", controller, &C::ShowCustomClick);
    // The list opens on all messages.
    controller.ShowAll->Find(N::Active)->SetActive(true);

    ui::ScrollList list = ui::ScrollList::Make(page, "List", N::MessageContainer, ui::ScrollList::Vertical, ui::Box{1});
    ui::ExpandBoth(list.Viewport);
    ui::ClearTabBar(list.Content);
    controller.MessageContainer = &list.Content;

    // Hangs from the viewport and not from the content, so it is no row of the list and does not
    // scroll with it.
    engine::Node& empty = ui::EmptyState(list.Viewport, N::EmptyImage, ui::Icons::Inbox, MessageController::NoMessagesText);
    empty.SetActive(false);
    controller.EmptyImage = &empty;
    // The empty state must contain a node named CaptionName, as the result is used directly. The
    // controller keeps the text because the wording differs for a guest and for an empty list.
    controller.EmptyText = &empty.Find(ui::CaptionName)->Get<engine::Text>();
    ui::ButtonStyle signInStyle;
    signInStyle.Width = 160;
    engine::Button& signIn = ui::TextButton(empty, N::SignInBtn, "去登录", signInStyle);
    signIn.OnClick.AddListener(engine::Bind(&controller, &C::SignInClick));
    // Hidden separately from its parent, since a signed-in user with no messages sees the empty
    // state without this button.
    signIn.GetNode().SetActive(false);
    controller.SignInBtn = &signIn.GetNode();

    engine::Node& loading = ui::Overlay(list.Viewport, N::Loading, ui::Light::Background);
    ui::MakeBox(loading, true, ui::Box{0, {}, engine::TextAlignment::MiddleCenter});
    engine::Node& spinner = loading.AddChild("Spinner");
    ui::Fixed(spinner, 48, 48);
    ui::Icon(spinner, ui::IconName, ui::Icons::Autorenew, 36, ui::Light::SecondaryText);
    spinner.AddComponent<shell::Spinner>();
    loading.SetActive(false);
    controller.Loading = &loading;

    // The row template lives outside the list, hidden, so emptying the list never takes it.
    engine::Node& templates = ui::FullRect(canvas, "Templates");
    ui::MakeBox(templates, true);
    // The row's own active flag stays on; only the parent is switched off.
    controller.MessageTemplate = &RowTemplate(templates);
    templates.SetActive(false);
}

}  // namespace community
