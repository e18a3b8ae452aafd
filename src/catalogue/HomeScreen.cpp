/*
 * Builds the home screen as one node tree under a canvas and hands its parts to HomeController,
 * which sits on that canvas beside the card binder. Build works from the outside in: the two
 * components, then the page with its tabs and card list, then the hidden templates. Parts the
 * controller needs later are stored in its public fields as soon as they exist, and the tabs reach
 * it through click listeners.
 */
#include "catalogue/HomeScreen.h"

#include "catalogue/CatalogueList.h"
#include "catalogue/CatalogueNames.h"
#include "catalogue/CategoryButton.h"
#include "catalogue/HomeController.h"
#include "catalogue/UIRefreshControl.h"
#include "catalogue/VideoCardBinder.h"
#include "catalogue/VideoCardTemplate.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "media/MyScrollView.h"
#include "ui/Kit.h"

namespace catalogue {

namespace N = CatalogueNames;

namespace {

// A tab of the bar: the click, then the category of its caption.
void CategoryTab(engine::Node& bar, const char* caption, HomeController& controller) {
    engine::Button& button = CategoryButton::Make(bar, caption, caption, true);
    button.OnClick.AddListener(engine::Bind(&controller, &HomeController::PlayClickSound));
    // The caption is also the key: BindVideo receives the very text the tab shows, so changing a
    // caption changes which category is asked for.
    button.OnClick.AddListener(engine::Bind(&controller, &HomeController::BindVideo, std::string(caption)));
}

}  // namespace

void HomeScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    // The binder first: the controller hands it the icon colours when it wakes.
    auto& binder = canvas.AddComponent<VideoCardBinder>();
    auto& controller = canvas.AddComponent<HomeController>();
    controller.Binder = &binder;
    controller.Liked = ui::Light::Accent;
    controller.Collected = ui::Light::Favourite;
    controller.Normal = engine::Color::White();

    engine::Node& page = ui::FullRect(canvas, N::Page);
    page.AddComponent<engine::Image>().SetColor(ui::Light::Background);
    // The third padding value is the top one. It equals the height of the bar made next, so the
    // list starts below the tabs and not behind them.
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});

    engine::Node& top = ui::EdgeBar(page, "Top", ui::Size::TopBar, ui::Light::Surface);
    engine::Node& bar = ui::FullRect(top, N::CategoryContainer);
    ui::MakeBox(bar, false, {ui::Gap::Small, {ui::Gap::Small, ui::Gap::Large, 0, 0}, engine::TextAlignment::MiddleLeft});
    CategoryTab(bar, HomeController::Hot, controller);
    CategoryTab(bar, HomeController::Latest, controller);
    controller.CategoryContainer = &bar;

    CatalogueList::Cards list = CatalogueList::MakeCards(
        page, N::List, N::SearchContainer,
        ui::Box{ui::Gap::Medium, {ui::Gap::Medium, ui::Gap::Medium, ui::Gap::Medium, ui::Gap::Medium}},
        HomeController::NothingText);
    ui::ExpandBoth(list.Viewport);
    // The controller uses these after Build has returned, while `list` is a local, so the members
    // of Cards must refer to objects in the tree.
    controller.SearchContainer = &list.Content;
    controller.Scroll = &list.Scroll;
    controller.UIRefreshControl = &list.Refresh;
    controller.Loading = &list.Loading;
    controller.EmptyImage = &list.Empty;
    controller.EmptyText = &list.EmptyText;

    // Child 0 of the list: the header line above the cards.
    engine::Text& header = ui::Label(list.Content, N::ListHeader, "居家跟练，随时开始",
                                     {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(header.GetNode());

    // The templates live outside the list, hidden, so rows made from them never include them.
    engine::Node& templates = ui::FullRect(canvas, N::Templates);
    ui::MakeBox(templates, true);
    controller.SearchItem = &VideoCardTemplate::Card(templates);
    controller.ShortPanelTemplate = &VideoCardTemplate::ShortPanel(templates);
    controller.ShortImageTemplate = &VideoCardTemplate::ShortImage(templates);
    // Switching off the parent hides all three templates at once, without changing a flag on the
    // templates themselves.
    templates.SetActive(false);
}

}  // namespace catalogue
