/*
 * Builds the node tree of the screen in one pass and hands the parts that change later to the
 * controller. Build puts the controller on the canvas first, because the tab buttons and the way
 * back bind to its methods while they are made; the lists, empty states, loading overlay and row
 * templates are then stored in its fields as they come into being. No user data is read here. The
 * helpers make one tab button, one row of each kind and one list, and the child names they give
 * must agree with the paths in MyVideoNames.
 */
#include "myvideos/MyVideosScreen.h"

#include <string>

#include "catalogue/CardPicture.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "myvideos/MyVideoController.h"
#include "myvideos/MyVideoNames.h"
#include "shell/CloseSceneController.h"
#include "shell/ScreenNames.h"
#include "shell/Spinner.h"
#include "ui/Kit.h"
#include "ui/Pinned.h"
#include "ui/UserPicture.h"

namespace myvideos {
namespace {

using C = MyVideoController;
namespace N = MyVideoNames;
namespace Words = MyVideoTexts;

constexpr float TabHeight = 44;
constexpr float TabMarkHeight = 3;
// A 16:9 cover: 128 / 72 is about 1.78.
constexpr float CoverWidth = 128;
constexpr float CoverHeight = 72;
constexpr float AvatarSide = 48;
constexpr float UnsubscribeWidth = 88;
constexpr float UnsubscribeHeight = ui::Size::TouchTarget;

// One tab button: its caption on the surface, and the chosen tab's underline "Image" at its foot.
void TabButton(engine::Node& tabs, const char* name, const char* caption, C& controller, void (C::*show)()) {
    ui::ButtonStyle style;
    style.Background = ui::Light::Surface;
    style.CaptionColor = ui::Light::PrimaryText;
    style.FontSize = ui::FontSize::Body;
    style.Height = TabHeight;
    style.Radius = 0;
    engine::Button& button = ui::TextButton(tabs, name, caption, style);
    ui::ExpandWidth(button.GetNode());
    // Anchor and pivot share the point (0.5, 1), the middle of the bottom edge, so the 40 wide
    // line stays centred at the foot whatever width the button is stretched to.
    engine::Node& mark = ui::Pinned(button.GetNode().AddChild(N::TabMark), {0.5f, 1}, {0.5f, 1}, {0, 0}, {40, TabMarkHeight});
    auto& line = mark.AddComponent<engine::Image>();
    line.SetColor(ui::Light::Selected);
    // The line lies over the button, so it is kept from catching the taps meant for it.
    line.SetRaycastTarget(false);
    // Every tab starts unmarked; which one is chosen is only known when the controller shows a
    // tab.
    mark.SetActive(false);
    button.OnClick.AddListener(engine::Bind(&controller, &C::PlayClickSound));
    // `show` is the one thing that differs in behaviour between the three tabs, passed in as a
    // member pointer so that one helper serves them all.
    button.OnClick.AddListener(engine::Bind(&controller, show));
}

// One video row: the cover (the row's button) with the like count over its lower corner, and the
// title beside it.
engine::Node& VideoRow(engine::Node& parent) {
    engine::Node& row = ui::Row(parent, N::VideoTemplate,
                                {ui::Gap::Medium, {ui::Gap::Medium, ui::Gap::Medium, ui::Gap::Medium, ui::Gap::Medium},
                                 engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(row);
    auto& surface = row.AddComponent<engine::Image>();
    surface.SetColor(ui::Light::Surface);
    surface.SetCornerRadius(ui::Size::CardRadius);

    engine::Node& cover = row.AddChild(N::VideoImage);
    ui::Fixed(cover, CoverWidth, CoverHeight);
    auto& picture = cover.AddComponent<engine::Image>();
    picture.SetColor(ui::Light::Divider);
    picture.SetCornerRadius(ui::Size::CornerRadius);
    // The button sits on the cover and not on the row, unlike in the creator row, so code that
    // wires a copy has to look for it under "Image".
    cover.AddComponent<engine::Button>();
    cover.AddComponent<catalogue::CardPicture>();

    // This second "Image", inside the cover's own, is what makes the path "Image/Image/LikedCount"
    // lead to the count. Pinned to the bottom left corner; the negative y offset lifts it off the
    // edge.
    engine::Node& badge = ui::Pinned(cover.AddChild("Image"), {0, 1}, {0, 1}, {ui::Gap::Tiny, -ui::Gap::Tiny}, {56, 20});
    ui::MakeBox(badge, false, ui::Box{ui::Gap::Tiny, {ui::Gap::Small, ui::Gap::Small, 0, 0}, engine::TextAlignment::MiddleLeft});
    auto& disc = badge.AddComponent<engine::Image>();
    disc.SetColor(ui::Dark::Disc);
    // Half of the badge's height of 20, which rounds its ends fully.
    disc.SetCornerRadius(10);
    disc.SetRaycastTarget(false);
    engine::Node& heart = badge.AddChild(ui::IconName);
    ui::Fixed(heart, 12, 12);
    ui::Icon(heart, "Glyph", ui::Icons::Favorite, 12, engine::Color::White());
    // "0" and the empty title below are placeholders for the copies to overwrite.
    ui::Label(badge, "LikedCount", "0", {ui::FontSize::Caption, engine::Color::White(), engine::TextAlignment::MiddleLeft});

    engine::Text& title = ui::Label(row, N::VideoTitle, "", {ui::FontSize::ListTitle, ui::Light::PrimaryText,
                                                             engine::TextAlignment::MiddleLeft, false,
                                                             engine::TextOverflow::Wrap});
    // The title takes the width the fixed cover leaves, and wraps within it.
    ui::ExpandWidth(title.GetNode());
    return row;
}

// One creator row (the row is the button): the round picture, the name and the unsubscribe button.
engine::Node& UserRow(engine::Node& parent) {
    engine::Node& row = ui::Row(parent, N::UserTemplate,
                                {ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Medium, ui::Gap::Medium},
                                 engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(row);
    auto& surface = row.AddComponent<engine::Image>();
    surface.SetColor(ui::Light::Surface);
    surface.SetCornerRadius(ui::Size::CardRadius);
    row.AddComponent<engine::Button>();

    ui::RoundUserPicture(row, N::UserImage, AvatarSide);
    engine::Text& name = ui::Label(row, N::UserName, "", {ui::FontSize::ListTitle, ui::Light::PrimaryText,
                                                          engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(name.GetNode());
    // The holder "GameObject" and the child "Button" together form the path
    // MyVideoNames::Unsubscribe; renaming either one breaks that lookup.
    engine::Node& holder = ui::Row(row, N::UnsubscribeHolder);
    ui::ButtonStyle quiet;
    quiet.Background = ui::Light::Divider;
    quiet.CaptionColor = ui::Light::PrimaryText;
    quiet.FontSize = ui::FontSize::Body;
    quiet.Width = UnsubscribeWidth;
    quiet.Height = UnsubscribeHeight;
    ui::TextButton(holder, "Button", Words::Unsubscribe, quiet);
    return row;
}

// A scrolling list under the tabs, filling the room they leave.
ui::ScrollList List(engine::Node& body, const char* name, const char* content) {
    ui::ScrollList list = ui::ScrollList::Make(
        body, name, content, ui::ScrollList::Vertical,
        ui::Box{ui::Gap::Small, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Medium, ui::Gap::Large}});
    // Both lists ask for all the free room, so they fill it properly only while one of them is
    // inactive.
    ui::ExpandBoth(list.Viewport);
    return list;
}

}  // namespace

void MyVideosScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    // The reference is used down to the end of Build, first for binding buttons and then for
    // storing nodes.
    auto& controller = canvas.AddComponent<C>();
    canvas.AddComponent<shell::CloseSceneController>().CloseOnBackKey(std::string(shell::ScreenNames::MyVideos));

    engine::Node& page = ui::Panel(canvas, N::Page, ui::Light::Background);
    // The top padding equals the height of the top bar, so the tabs begin below it instead of
    // under it.
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    ui::TopBar(page, Words::Title, engine::Bind(&controller, &C::Back));

    engine::Node& tabs = ui::Row(page, N::Tabs);
    ui::ExpandWidth(tabs);
    // Made in the order of the tab indices 0, 1 and 2 that ShowActive takes.
    TabButton(tabs, N::ShowLikedVideo, Words::Liked, controller, &C::ShowLikedVideo);
    TabButton(tabs, N::ShowCollectedVideo, Words::Collected, controller, &C::ShowCollectedVideo);
    TabButton(tabs, N::ShowMySubscriptions, Words::Subscriptions, controller, &C::ShowMySubscriptions);
    controller.Tabs = &tabs;

    // The two lists share the room under the tabs; one of them is shown at a time.
    engine::Node& body = ui::Column(page, "Body");
    ui::ExpandBoth(body);
    ui::ScrollList videos = List(body, N::VideoList, N::VideoContainer);
    controller.VideoList = &videos.Viewport;
    controller.VideoContainer = &videos.Content;
    ui::ScrollList users = List(body, N::UserList, N::UserContainer);
    controller.UserList = &users.Viewport;
    controller.UserContainer = &users.Content;
    // The video list is the one left active, which fits the controller's initial tab index 0; two
    // active lists would split the room.
    users.Viewport.SetActive(false);

    engine::Node& noVideos = ui::EmptyState(body, N::EmptyImage, ui::Icons::PlayCircle, Words::NoVideos);
    // Both empty states start hidden, since before a tab has been read it is not known whether its
    // list is empty.
    noVideos.SetActive(false);
    controller.EmptyImage = &noVideos;
    engine::Node& noSubscriptions = ui::EmptyState(body, N::EmptySubscription, ui::Icons::Subscriptions, Words::NoSubscriptions);
    noSubscriptions.SetActive(false);
    controller.EmptySubscription = &noSubscriptions;

    // Added after the lists and the empty states, so that it lies over them, and given the page's
    // own background colour so that they do not show through.
    engine::Node& loading = ui::Overlay(body, N::Loading, ui::Light::Background);
    ui::MakeBox(loading, true, ui::Box{0, {}, engine::TextAlignment::MiddleCenter});
    engine::Node& spinner = loading.AddChild("Spinner");
    ui::Fixed(spinner, 48, 48);
    ui::Icon(spinner, ui::IconName, ui::Icons::Autorenew, 36, ui::Light::SecondaryText);
    spinner.AddComponent<shell::Spinner>();
    // Hidden until the controller turns it on; the spinner is its child and goes with it.
    loading.SetActive(false);
    controller.Loading = &loading;

    // The rows live outside the lists, hidden; the lists' rows are their copies.
    engine::Node& templates = ui::FullRect(canvas, N::Templates);
    ui::MakeBox(templates, true);
    controller.VideoTemplate = &VideoRow(templates);
    controller.UserTemplate = &UserRow(templates);
    // Only the parent is switched off. The two rows keep their own active state, so a copy placed
    // in an active list can be seen without being switched on.
    templates.SetActive(false);
}

}  // namespace myvideos
