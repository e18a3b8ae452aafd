/*
 * Builds the category browser as a node tree and connects it to SearchController on the same
 * canvas. The bar and the panel are left empty here: the controller fills both from the two button
 * templates once the categories arrive, and the card list from the card template. Clicks on the
 * "more" and close buttons go to the controller, which shows and hides the panel. The names given
 * to nodes matter, since the controller finds the panel and the button captions by them.
 */
#include "catalogue/SearchScreen.h"

#include "catalogue/CatalogueIcons.h"
#include "catalogue/CatalogueList.h"
#include "catalogue/CatalogueNames.h"
#include "catalogue/CategoryButton.h"
#include "catalogue/SearchController.h"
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

constexpr float PanelRowHeight = 48;

// One row of the panel of all categories: the name, and a chevron at its end.
engine::Node& PanelRow(engine::Node& parent) {
    engine::Node& row = ui::Row(parent, N::CategoryTemplate, {ui::Gap::Small, {ui::Gap::Large, ui::Gap::Large, 0, 0},
                                                               engine::TextAlignment::MiddleLeft});
    // The row takes its width from here and only its height from Fixed, which is given -1 for the
    // width.
    ui::ExpandWidth(row);
    ui::Fixed(row, -1, PanelRowHeight);
    row.AddComponent<engine::Image>().SetColor(ui::Light::Surface);
    row.AddComponent<engine::Button>();
    // Left blank until BindCategories makes a copy, finds this child by its name and writes the
    // category's name into it.
    engine::Text& name = ui::Label(row, N::CategoryText, "", {ui::FontSize::ListTitle, ui::Light::PrimaryText});
    // The name takes the spare width, which pushes the chevron to the end of the row.
    ui::ExpandWidth(name.GetNode());
    engine::Node& chevron = row.AddChild("Chevron");
    ui::Fixed(chevron, 24, 24);
    ui::Icon(chevron, ui::IconName, ui::Icons::ChevronRight, ui::FontSize::DenseIcon, ui::Light::SecondaryText);
    return row;
}

}  // namespace

void SearchScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& binder = canvas.AddComponent<VideoCardBinder>();
    auto& controller = canvas.AddComponent<SearchController>();
    // Awake passes these colours on to the binder, so they must be in place before the controller
    // wakes.
    controller.Binder = &binder;
    controller.Liked = ui::Light::Accent;
    controller.Collected = ui::Light::Favourite;
    controller.Normal = engine::Color::White();

    engine::Node& page = ui::FullRect(canvas, N::Page);
    page.AddComponent<engine::Image>().SetColor(ui::Light::Background);
    // The top padding matches the height of the top bar, so the rows below start under it.
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    ui::TopBar(page, "分类", nullptr);

    engine::Node& categories = ui::Row(page, "Categories", {ui::Gap::Tiny, {ui::Gap::Small, ui::Gap::Tiny, 0, 0},
                                                            engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(categories);
    categories.AddComponent<engine::Image>().SetColor(ui::Light::Surface);
    engine::Node& bar = ui::Row(categories, N::CategoryContainer, {0, {}, engine::TextAlignment::MiddleLeft});
    // The bar takes the width that is left over, which keeps the "more" button at the right end
    // however many categories the bar holds.
    ui::ExpandWidth(bar);
    controller.CategoryContainer = &bar;
    engine::Button& more = ui::IconButton(categories, N::MoreCategories, CatalogueIcons::Apps, ui::Light::PrimaryText);
    more.OnClick.AddListener(engine::Bind(&controller, &SearchController::ShowMoreCategories));

    CatalogueList::Cards list = CatalogueList::MakeCards(
        page, N::List, N::SearchContainer,
        ui::Box{ui::Gap::Medium, {ui::Gap::Medium, ui::Gap::Medium, ui::Gap::Medium, ui::Gap::Medium}},
        SearchController::NoVideosText);
    ui::ExpandBoth(list.Viewport);
    // These are weak references that outlive the local `list`, so they have to point at objects
    // owned by the tree.
    controller.SearchContainer = &list.Content;
    controller.UIRefreshControl = &list.Refresh;
    controller.Loading = &list.Loading;
    controller.EmptyImage = &list.Empty;
    controller.EmptyText = &list.EmptyText;
    // This must be the first child of the list: the controller puts card i at child i + 1 and
    // takes a list with one child for one without cards.
    engine::Text& header = ui::Label(list.Content, N::ListHeader, "按分类挑选今天的训练",
                                     {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(header.GetNode());

    // The panel of all categories: over the whole screen (the tab bar included), a sheet with its
    // title, a close button and one row per category.
    engine::Node& panel = ui::Overlay(canvas, N::CategorySelectPanel, ui::Dark::Shade);
    // The bottom padding is the tab bar's height plus a gap, so the sheet ends above the tab bar's
    // place while the shade still covers it.
    ui::MakeBox(panel, true, ui::Box{0, {ui::Gap::Large, ui::Gap::Large, ui::Size::TopBar, ui::Size::TabBar + ui::Gap::Large}});
    engine::Node& sheet = ui::Card(panel, "Sheet", ui::Light::Background, 0);
    ui::ExpandBoth(sheet);
    engine::Node& head = ui::Row(sheet, "Head", {ui::Gap::Small, {ui::Gap::Tiny, 0, 0, ui::Gap::Small}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(head);
    engine::Text& title = ui::Label(head, "Title", "全部分类", {ui::FontSize::Title, ui::Light::PrimaryText,
                                                               engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(title.GetNode());
    engine::Button& close = ui::IconButton(head, N::ClosePanel, ui::Icons::Close, ui::Light::PrimaryText);
    close.OnClick.AddListener(engine::Bind(&controller, &SearchController::HideMoreCategories));
    ui::ScrollList all = ui::ScrollList::Make(sheet, "All", N::MoreCategoryContainer, ui::ScrollList::Vertical,
                                              ui::Box{1});
    ui::ExpandBoth(all.Viewport);
    // Unlike the card list this one has no header, so its rows start at child 0.
    controller.MoreCategoryContainer = &all.Content;
    // Only the panel's own flag is switched, here and in the controller, so its contents need no
    // change when it opens.
    panel.SetActive(false);

    engine::Node& templates = ui::FullRect(canvas, N::Templates);
    ui::MakeBox(templates, true);
    // The controller copies nodes, so it is given the button's node and not the button component.
    controller.categoryItem = &CategoryButton::Make(templates, N::CategoryItem, "", false).GetNode();
    controller.CategoryTemplate = &PanelRow(templates);
    controller.SearchItem = &VideoCardTemplate::Card(templates);
    // Hides the templates through their parent; the controller switches each copy on after placing
    // it in its own container.
    templates.SetActive(false);
}

}  // namespace catalogue
