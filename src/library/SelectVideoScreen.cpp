/*
 * Builds the node tree of the video tab and hands the controller the nodes it works on. Build puts
 * SelectVideoController and PhoneVideoAdder on the canvas first, because the button listeners bind
 * to the controller; the page with its buttons and grid follows, then the templates, the loading
 * panel and the two dialogs. The nodes are tied to the controller by assigning its public fields,
 * so a new element the controller should drive needs an assignment here too. Whatever depends on
 * state starts hidden, and the controller shows it when needed.
 */
#include "library/SelectVideoScreen.h"

#include <tuple>

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "library/LibraryNames.h"
#include "library/LibraryTexts.h"
#include "library/PhoneVideoAdder.h"
#include "library/SelectVideoController.h"
#include "library/VideoItemController.h"
#include "media/DoubleClickable.h"
#include "shell/Spinner.h"
#include "ui/Kit.h"
#include "ui/TextArea.h"

namespace library {
namespace {

namespace N = SelectVideoNames;
namespace I = VideoItemNames;
namespace Words = LibraryTexts;

// The template item's picture height before its cover arrives.
constexpr float kTemplateImageHeight = 120;
// Shared by the length bar on the cover and the title row under it.
constexpr float kTitleHeight = 24;
constexpr float kDialogWidth = 300;
// Small enough that the three menu entries fit over a landscape cover in one column.
constexpr float kMenuButtonHeight = 30;

// The look of the secondary buttons. It is returned by value, so callers can set a height or width
// on their own copy without changing the others.
ui::ButtonStyle QuietButton() {
    ui::ButtonStyle style;
    style.Background = ui::Light::Divider;
    style.CaptionColor = ui::Light::PrimaryText;
    style.FontSize = ui::FontSize::Body;
    return style;
}

// One grid item: the cover with its length along the lower edge and the menu over it, the title
// under it.
void BuildItemTemplate(engine::Node& templates) {
    engine::Node& item = ui::Column(templates, N::ImageTemplate, ui::Box{ui::Gap::Tiny});
    ui::ExpandWidth(item);
    auto& controller = item.AddComponent<VideoItemController>();

    engine::Node& picture = item.AddChild(I::Image);
    ui::ExpandWidth(picture);
    // A starting value: the controller replaces it with a height worked out from the cover's own
    // proportions.
    ui::Fixed(picture, -1, kTemplateImageHeight);
    auto& image = picture.AddComponent<engine::Image>();
    image.SetColor(ui::Light::Divider);
    image.SetCornerRadius(ui::Size::CornerRadius);
    // The controller sets the cover's height through this pointer, and skips that step when it is
    // null.
    controller.Image = &image;
    controller.ImageTouch = &picture.AddComponent<media::DoubleClickable>();
    engine::Node& placeholder = ui::FullRect(picture, "Placeholder");
    ui::MakeBox(placeholder, true, ui::Box{0, {}, engine::TextAlignment::MiddleCenter});
    ui::Icon(placeholder, ui::IconName, LibraryIcons::VideoLibrary, ui::FontSize::Icon, ui::Light::SecondaryText);

    engine::Node& length = ui::EdgeBar(picture, I::VideoLength, kTitleHeight, ui::Dark::Shade, true);
    engine::Text& lengthText = ui::Caption(length, I::VideoLengthText, "",
                                           {ui::FontSize::Caption, engine::Color::White(), engine::TextAlignment::MiddleRight});
    lengthText.SetMargins(ui::Gap::Small, 0);
    // Starts hidden with an empty text, so a video without a known length does not show a bare
    // dark strip.
    length.SetActive(false);
    controller.VideoLengthText = &lengthText;

    engine::Node& title = ui::Row(item, I::Title, ui::Box{0, {ui::Gap::Tiny, ui::Gap::Tiny, 0, 0}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(title);
    ui::Fixed(title, -1, kTitleHeight);
    engine::Text& name = ui::Label(title, I::TitleText, "", {ui::FontSize::Body, ui::Light::PrimaryText});
    ui::ExpandWidth(name.GetNode());
    // Hidden for the same reason as the length bar: with no text yet, the row would just add empty
    // height to the item.
    title.SetActive(false);
    controller.TitleContainer = &title;
    controller._name = &name;

    // The menu covers the whole item, its three entries stacked in the middle.
    engine::Node& menu = ui::Overlay(item, I::Menu, ui::Dark::Shade);
    ui::MakeBox(menu, true, ui::Box{ui::Gap::Tiny, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Tiny, ui::Gap::Tiny},
                                    engine::TextAlignment::MiddleCenter});
    ui::ButtonStyle danger;
    danger.Background = ui::Light::Accent;
    danger.FontSize = ui::FontSize::Body;
    danger.Height = kMenuButtonHeight;
    ui::ButtonStyle quiet = QuietButton();
    quiet.Height = kMenuButtonHeight;
    // Each tuple carries the address of a controller field, so one loop builds the three buttons
    // and stores every button's node in its own field. The styles are copied into the tuples;
    // Remove alone gets the accent colour, which sets it apart from the two quiet entries.
    for (auto [name, caption, style, slot] :
         {std::tuple{I::Remove, Words::Remove, danger, &controller.Remove}, std::tuple{I::Edit, Words::Edit, quiet, &controller.Edit},
          std::tuple{I::Move, Words::Move, quiet, &controller.Move}}) {
        engine::Button& button = ui::TextButton(menu, name, caption, style);
        ui::ExpandWidth(button.GetNode());
        *slot = &button.GetNode();
    }
    menu.SetActive(false);
    controller.Menu = &menu;

    // The item is switched off itself and not merely through its inactive parent, so a copy placed
    // in a live column stays hidden until NewItem turns it on.
    item.SetActive(false);
}

// A centred card over a shade that keeps taps off the page.
engine::Node& Dialog(engine::Node& canvas, const char* name, engine::Node*& card) {
    // Gives back two nodes: the shade as the return value, which is what gets shown and hidden,
    // and the card through the reference, which is what the caller fills. Hiding the shade hides
    // the card with it, and the dialog starts closed.
    engine::Node& shade = ui::Overlay(canvas, name, ui::Dark::Shade);
    ui::MakeBox(shade, true, ui::Box{0, {ui::Gap::Huge, ui::Gap::Huge, ui::Gap::Huge, ui::Gap::Huge},
                                     engine::TextAlignment::MiddleCenter});
    card = &ui::Card(shade, "Card", ui::Light::Surface, ui::Gap::Medium);
    // Only the width is fixed, so the card can grow with the content its caller adds.
    ui::Fixed(*card, kDialogWidth, -1);
    shade.SetActive(false);
    return shade;
}

// The dialog has a single button, which closes the hint, records that it was seen and goes on to
// the gallery, all in ConfirmAddVideoTip.
void BuildAddVideoTip(engine::Node& canvas, SelectVideoController& controller) {
    engine::Node* card = nullptr;
    engine::Node& tip = Dialog(canvas, N::AddVideoTip, card);
    engine::Text& title = ui::Label(*card, "Title", Words::TipTitle,
                                    {ui::FontSize::Title, ui::Light::PrimaryText, engine::TextAlignment::MiddleCenter, true});
    ui::ExpandWidth(title.GetNode());
    // Wrapping is asked for because the text has to fit the fixed width of the card.
    engine::Text& body = ui::Label(*card, "Body", Words::TipBody,
                                   {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleLeft, false,
                                    engine::TextOverflow::Wrap});
    ui::ExpandWidth(body.GetNode());
    engine::Button& confirm = ui::TextButton(*card, N::ConfirmAddVideoTip, Words::TipConfirm);
    ui::ExpandWidth(confirm.GetNode());
    confirm.OnClick.AddListener(engine::Bind(&controller, &SelectVideoController::ConfirmAddVideoTip));
    controller.AddVideoTip = &tip;
}

// Covers the canvas while a cover is made and the video is registered. OnCoverStarted shows it,
// and each of the three endings of an add (added, duplicate, failed) hides it again.
void BuildLoadingPanel(engine::Node& canvas, SelectVideoController& controller) {
    engine::Node& loading = ui::Overlay(canvas, N::LoadingPanel, ui::Dark::Shade);
    ui::MakeBox(loading, true, ui::Box{ui::Gap::Small, {}, engine::TextAlignment::MiddleCenter});
    engine::Text& spinner = ui::Label(loading, "Spinner", ui::Icons::Autorenew,
                                      {36, engine::Color::White(), engine::TextAlignment::MiddleCenter, false,
                                       engine::TextOverflow::Overflow});
    // The spinner's text is an icon glyph, so the label has to draw with the icon font and not the
    // text font.
    spinner.SetIconFont(true);
    // A fixed square larger than the 36 glyph keeps the size of this row steady, so the caption
    // below stays in place.
    ui::Fixed(spinner.GetNode(), 48, 48);
    spinner.GetNode().AddComponent<shell::Spinner>();
    ui::Label(loading, ui::CaptionName, Words::MakingCover,
              {ui::FontSize::Body, engine::Color::White(), engine::TextAlignment::MiddleCenter});
    loading.SetActive(false);
    controller.LoadingPanel = &loading;
}

// The folder selector of the layout: this version keeps no folders, so it only opens and closes.
void BuildFolderSelector(engine::Node& canvas, engine::Node& templates, SelectVideoController& controller) {
    engine::Node* card = nullptr;
    // MoveVideo opens this panel from an item's menu, and the button bound below closes it.
    engine::Node& panel = Dialog(canvas, N::FolderSelectorPanel, card);
    engine::Node& list = ui::Column(*card, N::FolderSelectorContainer, ui::Box{ui::Gap::Small});
    ui::ExpandWidth(list);
    ui::TextField(*card, N::FilderName, Words::FolderName);
    engine::Node& buttons = ui::Row(*card, "Buttons", ui::Box{ui::Gap::Medium});
    ui::ExpandWidth(buttons);
    engine::Button& add = ui::TextButton(buttons, N::AddFolderBtn, Words::AddFolder, QuietButton());
    ui::ExpandWidth(add.GetNode());
    engine::Button& close = ui::TextButton(buttons, "CloseBtn", Words::TipConfirm);
    ui::ExpandWidth(close.GetNode());
    close.OnClick.AddListener(engine::Bind(&controller, &SelectVideoController::CloseFolderSelector));
    engine::Node& folderItem = ui::Row(templates, N::SimpleItemTemplate, ui::Box{ui::Gap::Small});
    engine::Node& sprite = folderItem.AddChild(N::FolderSprite);
    ui::Fixed(sprite, ui::FontSize::Icon, ui::FontSize::Icon);
    folderItem.SetActive(false);
    controller.FolderSelectorPanel = &panel;
    controller.FolderSelectorContainer = &list;
    controller.AddFolderBtn = &add.GetNode();
}

}  // namespace

void SelectVideoScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<SelectVideoController>();
    // Assigned before the controller's Start runs, because Start connects the hooks through this
    // field and would skip them if it were empty.
    controller.Adder = &canvas.AddComponent<PhoneVideoAdder>();
    // Spells out the member-pointer type once for the listeners below. It fits methods that take
    // no arguments and return nothing. The lambda refers to the controller by reference but is
    // used just inside Build; what the buttons keep is the bound pointer.
    auto bind = [&controller](void (SelectVideoController::*method)()) { return engine::Bind(&controller, method); };

    engine::Node& page = ui::Panel(canvas, N::Page, ui::Light::Background);
    // The top bar lies over the page's first 48 units, outside its column.
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    ui::TopBar(page, Words::PickerTitle, nullptr);

    // The two pages, and the three ways to add something to practise with.
    engine::Node& tools = ui::Column(page, "Tools", ui::Box{ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Medium, 0}});
    ui::ExpandWidth(tools);
    engine::Node& pages = ui::Row(tools, "Pages", ui::Box{ui::Gap::Small});
    ui::ExpandWidth(pages);
    ui::ButtonStyle pageStyle = QuietButton();
    // A fixed size gives both page buttons the same shape, whatever the length of their captions.
    pageStyle.Width = 72;
    pageStyle.Height = 36;
    engine::Button& indexBtn = ui::TextButton(pages, N::IndexBtn, Words::IndexPage, pageStyle);
    indexBtn.OnClick.AddListener(bind(&SelectVideoController::ShowIndexPage));
    engine::Button& mineBtn = ui::TextButton(pages, N::MineBtn, Words::MinePage, pageStyle);
    mineBtn.OnClick.AddListener(bind(&SelectVideoController::ShowMinePage));
    // The controller gets the nodes and not the buttons, because ShowPageButtons looks up the
    // background image and the caption on them. Neither is marked as selected here; the first
    // BindPage does that.
    controller.IndexBtn = &indexBtn.GetNode();
    controller.MineBtn = &mineBtn.GetNode();

    engine::Node& actions = ui::Row(tools, "Actions", ui::Box{ui::Gap::Small});
    ui::ExpandWidth(actions);
    // Keeps the default background, so that adding a video stands out from the two quiet buttons
    // beside it. All three expand, and so share the row's width.
    ui::ButtonStyle primary;
    primary.FontSize = ui::FontSize::Body;
    engine::Button& add = ui::TextButton(actions, N::AddVideoBtn, Words::AddVideo, primary);
    ui::ExpandWidth(add.GetNode());
    // Leads to the hint check and not straight to PickVideo, so a first-time user sees the hint
    // before the gallery.
    add.OnClick.AddListener(bind(&SelectVideoController::CheckIfNeedShowAddVideoTip));
    engine::Button& music = ui::TextButton(actions, N::MusicModeBtn, Words::MusicMode, QuietButton());
    ui::ExpandWidth(music.GetNode());
    music.OnClick.AddListener(bind(&SelectVideoController::MusicMode));
    engine::Button& link = ui::TextButton(actions, N::DownloadPageBtn, Words::ImportLink, QuietButton());
    ui::ExpandWidth(link.GetNode());
    link.OnClick.AddListener(bind(&SelectVideoController::GoToDownloadPage));

    // The grid: two columns side by side in a scrolling list that stays clear of the tab bar.
    ui::ScrollList scroll = ui::ScrollList::Make(page, N::Scroll, N::Content, ui::ScrollList::Vertical,
                                                 ui::Box{0, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Small, ui::Gap::Large}});
    ui::ExpandBoth(scroll.Viewport);
    ui::ClearTabBar(scroll.Content);
    engine::Node& grid = ui::Row(scroll.Content, N::Grid, ui::Box{ui::Gap::Medium});
    ui::ExpandWidth(grid);
    // Both columns ask for no width of their own, so they always share the row evenly.
    engine::Node& left = ui::Column(grid, N::ContainerLeft, ui::Box{ui::Gap::Medium});
    ui::Fixed(left, 0, -1);
    ui::ExpandWidth(left);
    engine::Node& right = ui::Column(grid, N::ContainerRight, ui::Box{ui::Gap::Medium});
    ui::Fixed(right, 0, -1);
    ui::ExpandWidth(right);
    // ColumnFor asserts that both columns are set, so these two assignments are required, unlike
    // the fields whose uses are skipped when null.
    controller.ContainerLeft = &left;
    controller.ContainerRight = &right;
    // Hangs on the viewport and not on the scrolled content, so it neither moves with the list nor
    // adds to its height. BindVideos switches it on when the list is empty.
    engine::Node& empty = ui::EmptyState(scroll.Viewport, N::EmptyImage, LibraryIcons::VideoLibrary, Words::Empty);
    empty.SetActive(false);
    controller.EmptyImage = &empty;

    // Has to exist before BuildItemTemplate and BuildFolderSelector, which both add their patterns
    // to it. Being inactive, it keeps those patterns off the screen.
    engine::Node& templates = canvas.AddChild(N::Templates);
    templates.SetActive(false);
    BuildItemTemplate(templates);
    // BuildItemTemplate returns nothing, so its item is looked up by the name it was given there;
    // the two names have to stay the same.
    controller.ImageTemplate = templates.Find(N::ImageTemplate);

    BuildLoadingPanel(canvas, controller);
    BuildAddVideoTip(canvas, controller);
    BuildFolderSelector(canvas, templates, controller);
}

}  // namespace library
