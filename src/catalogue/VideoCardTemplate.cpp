/*
 * Builds the node trees of the catalogue's rows, empty of data, under a given parent and returns
 * the root of each. Card and ShortImage make their covers with Picture, and Card makes its three
 * counts with Count. Heights are fixed from the constants in the header, so a changed row height
 * has to be changed in the sums there too. Node names serve as lookup paths for the code that
 * fills the copies, so renaming or moving a node breaks that lookup.
 */
#include "catalogue/VideoCardTemplate.h"

#include "catalogue/CardPicture.h"
#include "catalogue/CatalogueIcons.h"
#include "catalogue/CatalogueList.h"
#include "catalogue/CatalogueNames.h"
#include "catalogue/ScrollRectEx.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "ui/Kit.h"
#include "ui/Pinned.h"

namespace catalogue {

namespace N = CatalogueNames;

namespace {

// The bar under the cover is dark, so that the icons' fixed colours (white when off) show.
constexpr engine::Color InfoBar = ui::Light::Selected;
constexpr engine::Color OnDark = engine::Color::White();
// Half of this is the picture's corner radius below, 14, which makes the square a circle.
constexpr float UserPictureSize = 28;

// A picture element that a CardPicture fills: the placeholder colour with an icon until the picture
// is there.
engine::Node& Picture(engine::Node& node, const char* placeholderIcon, float iconSize, float radius, bool crop) {
    auto& image = node.AddComponent<engine::Image>();
    image.SetColor(ui::Light::Divider);
    image.SetCornerRadius(radius);
    auto& picture = node.AddComponent<CardPicture>();
    // The same colour as the image has now, so the placeholder looks alike before and after the
    // component takes over.
    picture.PlaceholderColor = ui::Light::Divider;
    picture.CropToFill = crop;
    // The child's name comes from CardPicture, so that both agree on which node is the
    // placeholder.
    ui::Icon(node, CardPicture::PlaceholderName, placeholderIcon, iconSize, ui::Light::SecondaryText);
    return node;
}

// A count on the dark bar: the icon (a 44-unit button where it toggles) and the number.
engine::Node& Count(engine::Node& bar, const char* name, const char* icon, const char* countName, bool tappable) {
    // Both branches end with the glyph at "Image/" plus the icon name, so one path form reaches it
    // whether or not the count can be tapped.
    engine::Node& group = ui::Row(bar, name, {0, {}, engine::TextAlignment::MiddleLeft});
    if (tappable) {
        ui::IconButton(group, "Image", icon, OnDark);
        group.Find("Image/" + std::string(ui::IconName))->Get<engine::Text>().SetFontSize(ui::FontSize::DenseIcon);
    } else {
        engine::Node& glyph = group.AddChild("Image");
        // As high as a button though it is none, so the comment count lines up with the two beside
        // it.
        ui::Fixed(glyph, 28, ui::Size::TouchTarget);
        ui::Icon(glyph, ui::IconName, icon, ui::FontSize::DenseIcon, OnDark);
    }
    engine::Text& count = ui::Label(group, countName, "0", {ui::FontSize::Caption, OnDark, engine::TextAlignment::MiddleLeft});
    // Here, as in the calls below, -1 leaves the width open and fixes only the height.
    ui::Fixed(count.GetNode(), -1, ui::Size::TouchTarget);
    return group;
}

}  // namespace

engine::Node& VideoCardTemplate::Card(engine::Node& parent) {
    engine::Node& card = ui::Card(parent, N::SearchItem);
    ui::ExpandWidth(card);
    // A fixed height, so the list keeps its length while a card's insides are switched off.
    ui::Fixed(card, -1, CardHeight);

    engine::Node& mask = card.AddChild("Mask");
    ui::ExpandWidth(mask);
    ui::Fixed(mask, -1, CoverHeight);
    // One node is picture and button at once, so the whole cover takes the tap and the binder uses
    // a single path for both.
    engine::Node& cover = Picture(ui::FullRect(mask, "Image"), CatalogueIcons::Movie, 40, ui::Size::CornerRadius, true);
    cover.AddComponent<engine::Button>();
    // Anchor and pivot are both the {1, 1} corner; the negative offset moves the pill back inside
    // the cover.
    engine::Node& wrapper = ui::Pinned(cover.AddChild("VideoLengthWrapper"), {1, 1}, {1, 1}, {-ui::Gap::Small, -ui::Gap::Small}, {52, 22});
    auto& pill = wrapper.AddComponent<engine::Image>();
    pill.SetColor(ui::Dark::Shade);
    // Half the pill's height of 22, so its ends are round.
    pill.SetCornerRadius(11);
    // Lets a tap on the pill reach the cover's button beneath it.
    pill.SetRaycastTarget(false);
    ui::Caption(wrapper, "VideoLength", "00:00", {ui::FontSize::Caption, OnDark, engine::TextAlignment::MiddleCenter});

    engine::Text& title = ui::Label(card, "Title", "", {ui::FontSize::ListTitle, ui::Light::PrimaryText,
                                                        engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(title.GetNode());
    ui::Fixed(title.GetNode(), -1, TitleHeight);

    engine::Node& info = ui::Row(card, "InfoContainer", {ui::Gap::Tiny, {ui::Gap::Small, ui::Gap::Small, 0, 0},
                                                          engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(info);
    auto& bar = info.AddComponent<engine::Image>();
    bar.SetColor(InfoBar);
    bar.SetCornerRadius(ui::Size::CornerRadius);
    bar.SetRaycastTarget(false);

    engine::Node& user = ui::Row(info, "User", {ui::Gap::Small, {}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(user);
    ui::Fixed(user, -1, ui::Size::TouchTarget);
    // Paints nothing, but gives the button a surface to hit across the whole row, including the
    // gaps between picture and name.
    user.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
    user.AddComponent<engine::Button>();
    engine::Node& userImage = user.AddChild("UserImage");
    ui::Fixed(userImage, UserPictureSize, UserPictureSize);
    // The picture does not take taps itself, so they land on the "User" button around it.
    Picture(ui::FullRect(userImage, "Image"), ui::Icons::Person, 18, UserPictureSize / 2, false)
        .Get<engine::Image>().SetRaycastTarget(false);
    engine::Text& name = ui::Label(user, "UserName", "", {ui::FontSize::Body, OnDark, engine::TextAlignment::MiddleLeft});
    // The name takes the width left over, which pushes the counts to the end of the bar.
    ui::ExpandWidth(name.GetNode());

    Count(info, "Like", ui::Icons::Favorite, "LikeCount", true);
    Count(info, "Collect", ui::Icons::Star, "CollectCount", true);
    // Not tappable: the binder only writes its number.
    Count(info, "Comments", CatalogueIcons::ChatBubble, "CommentCount", false);
    return card;
}

engine::Node& VideoCardTemplate::ShortPanel(engine::Node& parent) {
    engine::Node& panel = ui::Column(parent, N::ShortPanelTemplate, {ui::Gap::Small, {0, 0, ui::Gap::Tiny, ui::Gap::Tiny}});
    ui::ExpandWidth(panel);
    // PanelHeight comes to 4 + 24 + 8 + 237 + 4 = 277, where 237 is an item's 213 of cover plus 24
    // of title.
    ui::Fixed(panel, -1, PanelHeight);
    engine::Text& heading = ui::Label(panel, "Heading", "短视频", {ui::FontSize::ListTitle, ui::Light::PrimaryText,
                                                                  engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(heading.GetNode());
    ui::Fixed(heading.GetNode(), -1, TitleHeight);
    engine::Node& scrollView = panel.AddChild("Scroll View");
    ui::ExpandWidth(scrollView);
    ui::Fixed(scrollView, -1, ShortHeight);
    ui::MakeBox(scrollView, false);
    // The items belong in the strip's "Content" node, which scrolls inside "Viewport".
    CatalogueList::Strip strip = CatalogueList::MakeStrip(scrollView, "Viewport", "Content", ui::Box{ui::Gap::Small});
    ui::ExpandBoth(strip.Viewport);
    return panel;
}

engine::Node& VideoCardTemplate::ShortImage(engine::Node& parent) {
    engine::Node& item = parent.AddChild(N::ShortImageTemplate);
    // Fixed both ways, 120 by 237, so items keep their size while their pictures are still
    // loading.
    ui::Fixed(item, ShortWidth, ShortHeight);
    // The cover over the item's height but the title's line, and "Image/Title" on that line under
    // it: the covers carry pictures of their own that a title over them would clash with.
    engine::Node& image = Picture(ui::FullRect(item, "Image", 0, 0, 0, ShortTitleHeight), CatalogueIcons::Movie, 32,
                                  ui::Size::CornerRadius, true);
    image.AddComponent<engine::Button>();
    // The anchor is the cover's lower left corner and the pivot the title's upper left one, so the
    // title starts exactly where the cover ends, although it is the cover's child.
    engine::Node& titleNode = ui::Pinned(image.AddChild("Title"), {0, 1}, {0, 0}, {0, 0}, {ShortWidth, ShortTitleHeight});
    auto& title = titleNode.AddComponent<engine::Text>("", ui::FontSize::Caption);
    title.SetColor(ui::Light::PrimaryText);
    title.SetAlignment(engine::TextAlignment::MiddleLeft);
    // The line is only 120 units wide, so a longer title ends in an ellipsis.
    title.SetOverflow(engine::TextOverflow::Ellipsis);
    title.SetRaycastTarget(false);
    return item;
}

}  // namespace catalogue
