/*
 * Lays out the detail page in one pass and hands the nodes that change later to the controller on
 * the canvas. Build adds that controller before any content, because the Build helpers write
 * straight into its fields. The back, my-list and start buttons get their click handler here; the
 * like, favourite, creator, subscribe and send buttons leave without one and are reached through
 * the nodes stored in the controller. Child nodes are also looked up by name or path, so the names
 * and the nesting made here have to agree with ClassDetailNames.
 */
#include "classdetail/ClassDetailScreen.h"

#include <string>

#include "classdetail/ClassDetailController.h"
#include "classdetail/ClassDetailNames.h"
#include "classdetail/CoverPicture.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/CloseSceneController.h"
#include "shell/ScreenNames.h"
#include "ui/Kit.h"
#include "ui/Pinned.h"
#include "ui/TextArea.h"
#include "ui/UserPicture.h"

namespace classdetail {
namespace {

using C = ClassDetailController;
namespace N = ClassDetailNames;
namespace Words = ClassDetailTexts;

// Has to fit the creator's row, which BuildCreator fixes at 64 units: 64 - 44 leaves 20 units of
// height, 10 above and 10 below. A larger picture needs a higher row too.
constexpr float CreatorPicture = 44;
constexpr float CommentPicture = 36;
// Fixed rather than fitted to the label, so the creator's name beside it keeps its room when the
// label changes between the two-character 关注 and the three-character 已关注.
constexpr float SubscribeWidth = 76;
// A pill holds an icon and a short count, and stays wide enough for a finger.
constexpr float PillMinWidth = 64;
// Icons of the my-list button and of the cover's placeholder.
constexpr const char* PlaylistAdd = "\uE03B";
constexpr const char* PlaylistAddCheck = "\uE065";

// An icon that its row places like any child: a node of the icon's size named "Icon" with the
// glyph over it.
engine::Text& RowIcon(engine::Node& row, const char* icon, float size, engine::Color color) {
    // The extra node gives the row something of a definite size to place. From the row, the
    // glyph's path is therefore the icon name followed by "Glyph", not the icon name alone.
    engine::Node& holder = row.AddChild(ui::IconName);
    ui::Fixed(holder, size, size);
    return ui::Icon(holder, "Glyph", icon, size, color);
}

// A rounded pill that is a button: an icon and a caption side by side.
engine::Node& Pill(engine::Node& parent, const char* name) {
    engine::Node& pill = ui::Row(parent, name, {ui::Gap::Tiny, {ui::Gap::Medium, ui::Gap::Medium, 0, 0},
                                                engine::TextAlignment::MiddleCenter});
    // The -1 leaves the width open, so the pill grows with its caption and only the minimum holds
    // it back; the height is fixed. The corner radius below is half that same height, which makes
    // the ends full half circles, so the two must change together.
    ui::Fixed(pill, -1, ui::Size::TouchTarget).SetMinWidth(PillMinWidth);
    auto& surface = pill.AddComponent<engine::Image>();
    surface.SetColor(ui::Light::Surface);
    surface.SetCornerRadius(ui::Size::TouchTarget / 2);
    pill.AddComponent<engine::Button>();
    return pill;
}

// A pill with an icon and a count: the like and favourite buttons.
engine::Node& CountPill(engine::Node& parent, const char* name, const char* icon, const char* countName) {
    // The "0" stands until a real count is written. The count is a direct child of the pill under
    // its own name, so the pill's node is enough to find it.
    engine::Node& pill = Pill(parent, name);
    RowIcon(pill, icon, ui::FontSize::DenseIcon, ui::Light::SecondaryText);
    ui::Label(pill, countName, "0", {ui::FontSize::Body, ui::Light::PrimaryText, engine::TextAlignment::MiddleLeft});
    return pill;
}

// One state of the my-list marker: its icon and caption.
engine::Node& ListState(engine::Node& marker, const char* name, const char* icon, const char* caption, engine::Color color) {
    // Both states are built with this and sit side by side under one marker; showing a state means
    // switching its node on and the other's off, with no text or icon rewritten.
    engine::Node& state = ui::Row(marker, name, {ui::Gap::Tiny, {}, engine::TextAlignment::MiddleCenter});
    RowIcon(state, icon, ui::FontSize::DenseIcon, color);
    ui::Label(state, ui::CaptionName, caption, {ui::FontSize::Body, color, engine::TextAlignment::MiddleLeft});
    return state;
}

void BuildCover(engine::Node& content, C& controller) {
    engine::Node& cover = content.AddChild(N::Cover);
    ui::ExpandWidth(cover);
    // A starting height for the reference page only. The cover's node goes to the controller as
    // well, since the real height depends on the display's shape.
    ui::Fixed(cover, -1, C::CoverHeight(ui::Size::ReferenceWidth, ui::Size::ReferenceHeight));
    cover.AddComponent<engine::Image>().SetColor(ui::Dark::Background);
    // Added before the picture, so it lies beneath it and shows through for as long as the picture
    // is transparent.
    engine::Node& placeholder = ui::FullRect(cover, "Placeholder");
    ui::MakeBox(placeholder, true, ui::Box{0, {}, engine::TextAlignment::MiddleCenter});
    ui::Icon(placeholder, ui::IconName, ui::Icons::PlayCircle, 48, ui::Dark::SecondaryText);
    // The whole cover, fitted inside the area and kept at its own shape.
    engine::Node& image = ui::FullRect(cover, N::Image);
    auto& picture = image.AddComponent<engine::Image>();
    // Clear at first: an image without a picture would otherwise cover the placeholder with a
    // plain rectangle. With raycasts off, touches pass through to what lies behind.
    picture.SetColor(engine::Color::Clear());
    picture.SetRaycastTarget(false);
    image.AddComponent<CoverPicture>().Shown = CoverPicture::Mode::Fit;
    controller.Image = &image;
    controller.Cover = &cover;

    // Anchor and pivot are both {1, 1}, so the negative offsets pull the label inward from that
    // corner by one small gap each way. Of its 56 x 24 units, half the height gives the corner
    // radius of 12 used below.
    engine::Node& length = ui::Pinned(cover.AddChild(N::VideoLenthText), {1, 1}, {1, 1}, {-ui::Gap::Small, -ui::Gap::Small},
                                      {56, 24});
    auto& disc = length.AddComponent<engine::Image>();
    disc.SetColor(ui::Dark::Disc);
    disc.SetCornerRadius(12);
    disc.SetRaycastTarget(false);
    auto& text = length.AddComponent<engine::Text>("00:00", ui::FontSize::Caption);
    text.SetColor(engine::Color::White());
    text.SetAlignment(engine::TextAlignment::MiddleCenter);
    // Disc and text both ignore touches, so a drag that begins on the label can still reach what
    // is under it.
    text.SetRaycastTarget(false);
    controller.VideoLenthText = &text;
}

void BuildCreator(engine::Node& body, C& controller) {
    engine::Node& row = ui::Row(body, N::UserInfo, {ui::Gap::Medium, {ui::Gap::Medium, ui::Gap::Medium, ui::Gap::Small, ui::Gap::Small},
                                                     engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(row);
    ui::Fixed(row, -1, 64);
    auto& surface = row.AddComponent<engine::Image>();
    surface.SetColor(ui::Light::Surface);
    surface.SetCornerRadius(ui::Size::CardRadius);
    // The whole row is a button and holds the subscribe button inside it, so the two need separate
    // handlers: one for the creator, one for the subscription.
    row.AddComponent<engine::Button>();
    ui::RoundUserPicture(row, N::UserInfoImage, CreatorPicture);
    engine::Text& name = ui::Label(row, N::UserInfoName, "", {ui::FontSize::ListTitle, ui::Light::PrimaryText,
                                                               engine::TextAlignment::MiddleLeft, true});
    // The name takes the width left over, which pushes the subscribe button to the row's end
    // however short the name is.
    ui::ExpandWidth(name.GetNode());
    // Holder and button together form the path in SubscribeButton, "GameObject/Button". Renaming
    // either, or dropping the holder, breaks lookups by that path.
    engine::Node& holder = ui::Row(row, N::SubscribeHolder, {0, {}, engine::TextAlignment::MiddleCenter});
    ui::ButtonStyle subscribe;
    subscribe.FontSize = ui::FontSize::Body;
    subscribe.Width = SubscribeWidth;
    ui::TextButton(holder, "Button", Words::NotSubscribed, subscribe);
    controller.UserInfo = &row;
}

void BuildActions(engine::Node& body, C& controller) {
    engine::Node& row = ui::Row(body, N::Actions, {ui::Gap::Small, {}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(row);
    controller.Like = &CountPill(row, N::Like, ui::Icons::Favorite, N::LikeCount);
    controller.Collect = &CountPill(row, N::Collect, ui::Icons::Star, N::CollectCount);
    // Takes up the free width, so the two count pills stay at the left and the my-list pill at the
    // right.
    ui::Spacer(row);
    engine::Node& list = Pill(row, N::AddToList);
    list.Get<engine::Button>().OnClick.AddListener(engine::Bind(&controller, &C::AddToList));
    engine::Node& marker = ui::Row(list, N::InMyListImage, {0, {}, engine::TextAlignment::MiddleCenter});
    engine::Node& in = ListState(marker, N::InMyList, PlaylistAddCheck, Words::InMyListCaption, ui::Light::Accent);
    engine::Node& out = ListState(marker, N::NotInMyList, PlaylistAdd, Words::NotInMyListCaption, ui::Light::PrimaryText);
    // Exactly one state is active at a time. The page starts as "not in my list", which also holds
    // for a visitor who is not signed in, until the controller shows the user's own state.
    in.SetActive(false);
    controller.InMyListImage = &marker;
    controller.InMyList = &in;
    controller.NotInMyList = &out;
}

void BuildCommentBox(engine::Node& body, C& controller) {
    engine::Node& box = ui::Row(body, N::CommentBox, {ui::Gap::Small, {}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(box);
    // Well within what the service takes for one comment.
    engine::InputField& inputField = ui::TextField(box, N::Message, Words::CommentPlaceholder, 500, ui::Light::Surface);
    controller.Message = &inputField;
    ui::ButtonStyle send;
    send.FontSize = ui::FontSize::Body;
    // The controller keeps the button's node, not the button, as it does for the like and
    // favourite pills.
    controller.SubmitMessage = &ui::TextButton(box, N::SubmitMessage, Words::Send, send).GetNode();
}

// One comment: the author's round picture, then their name and the time on one line over the text.
engine::Node& CommentRow(engine::Node& parent) {
    // The template that CommentList fills. The literal names below must add up to its paths, such
    // as "Panel/UserInfo/Name" for CommentName; where one does not match, the lookup finds nothing
    // and that part of the row keeps the text given here.
    engine::Node& row = ui::Row(parent, N::CommentTemplate, {ui::Gap::Medium, {0, 0, ui::Gap::Small, ui::Gap::Small},
                                                              engine::TextAlignment::UpperLeft});
    ui::ExpandWidth(row);
    ui::RoundUserPicture(row, N::UserInfoImage, CommentPicture);
    engine::Node& panel = ui::Column(row, "Panel", {ui::Gap::Tiny});
    ui::ExpandWidth(panel);
    engine::Node& who = ui::Row(panel, "UserInfo", {ui::Gap::Small, {}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(who);
    engine::Text& name = ui::Label(who, "Name", "", {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleLeft, true});
    // The expanding name keeps the time at the right edge of the line.
    ui::ExpandWidth(name.GetNode());
    ui::Label(who, "Time", "00-00 00:00", {ui::FontSize::Caption, ui::Light::SecondaryText, engine::TextAlignment::MiddleRight});
    engine::Text& message = ui::Label(panel, "Message", "", {ui::FontSize::Body, ui::Light::PrimaryText,
                                                             engine::TextAlignment::UpperLeft, false, engine::TextOverflow::Wrap});
    ui::ExpandWidth(message.GetNode());
    return row;
}

}  // namespace

void ClassDetailScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<C>();
    canvas.AddComponent<shell::CloseSceneController>().CloseOnBackKey(std::string(shell::ScreenNames::ClassDetails));

    engine::Node& page = ui::Panel(canvas, "Page", ui::Light::Background);
    // The top padding equals the bar's height, so the scrolling part begins below the bar instead
    // of under it.
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    ui::TopBar(page, Words::DetailTitle, engine::Bind(&controller, &C::BackToIndex));

    ui::ScrollList scroll = ui::ScrollList::Make(page, N::Scroll, N::Content, ui::ScrollList::Vertical,
                                                 ui::Box{0, {0, 0, 0, ui::Gap::Large}});
    // The viewport takes the height that bar and foot leave over. The foot is a child of the page,
    // not of the scroll content, so the start button stays in view while the rest scrolls.
    ui::ExpandBoth(scroll.Viewport);
    BuildCover(scroll.Content, controller);

    engine::Node& body = ui::Column(scroll.Content, "Body",
                                    {ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Large, 0}});
    ui::ExpandWidth(body);
    engine::Node& info = ui::Card(body, "Info", ui::Light::Surface, ui::Gap::Small);
    ui::ExpandWidth(info);
    // Title, subtitle and description come from the video and may be of any length, so all three
    // wrap to further lines.
    auto wrapped = [](float size, engine::Color color, bool bold) {
        return ui::TextStyle{size, color, engine::TextAlignment::UpperLeft, bold, engine::TextOverflow::Wrap};
    };
    engine::Text& name = ui::Label(info, N::Name, "", wrapped(ui::FontSize::Title, ui::Light::PrimaryText, true));
    ui::ExpandWidth(name.GetNode());
    controller.Name = &name;
    engine::Text& description = ui::Label(info, N::Description, "", wrapped(ui::FontSize::Body, ui::Light::SecondaryText, false));
    ui::ExpandWidth(description.GetNode());
    controller.Description = &description;
    engine::Text& details = ui::Label(info, N::Details, "", wrapped(ui::FontSize::Body, ui::Light::PrimaryText, false));
    ui::ExpandWidth(details.GetNode());
    controller.Details = &details;

    BuildActions(body, controller);
    BuildCreator(body, controller);

    engine::Text& heading = ui::Label(body, N::CommentsCountText, Words::CommentsHeading,
                                      {ui::FontSize::ListTitle, ui::Light::PrimaryText, engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(heading.GetNode());
    controller.CommentsCountText = &heading;
    BuildCommentBox(body, controller);
    // Reserved for comment rows: CommentList takes the number of children as its row count, so any
    // other node put in here would be counted as a comment.
    engine::Node& comments = ui::Column(body, N::CommentsContainer, {ui::Gap::Small});
    ui::ExpandWidth(comments);
    controller.CommentsContainer = &comments;

    engine::Node& foot = ui::Row(page, "Foot", {0, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Small, ui::Gap::Small}});
    ui::ExpandWidth(foot);
    foot.AddComponent<engine::Image>().SetColor(ui::Light::Surface);
    engine::Button& start = ui::TextButton(foot, N::StartWorkout, Words::StartWorkout);
    ui::ExpandWidth(start.GetNode());
    start.OnClick.AddListener(engine::Bind(&controller, &C::StartWorkout));

    // The comment row lives outside the list, hidden, so emptying the list never takes it.
    engine::Node& templates = ui::FullRect(canvas, N::Templates);
    ui::MakeBox(templates, true);
    controller.CommentTemplate = &CommentRow(templates);
    // Only the holder is switched off; the row inside keeps its own active flag.
    templates.SetActive(false);
}

}  // namespace classdetail
