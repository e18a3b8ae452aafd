/*
 * Lets the kit make an ordinary scroll list, then swaps the scroll view on its viewport for
 * another type that takes over the same content and axes. The vertical list also gets row culling,
 * a refresh indicator with its control, an empty state and a loading overlay. Those last three
 * views are built inactive and are turned on later. Both makers hand back references into the node
 * tree, so the results are usable only while those nodes live.
 */
#include "catalogue/CatalogueList.h"

#include "catalogue/CatalogueIcons.h"
#include "catalogue/CatalogueNames.h"
#include "catalogue/RowCulling.h"
#include "catalogue/ScrollRectEx.h"
#include "catalogue/UIRefreshControl.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "media/MyScrollView.h"
#include "shell/Spinner.h"
#include "ui/Kit.h"
#include "ui/Pinned.h"

namespace catalogue {

namespace N = CatalogueNames;

namespace {

// Takes the kit's scroll view off `viewport` and puts `T` in its place, with the same content and
// axes; components to go before it are added first by `before`.
template <class T, class Before>
T& ReplaceScrollView(engine::Node& viewport, engine::ScrollView& kit, Before before) {
    // `kit` is the very component removed below, so everything needed from it is read first.
    engine::Node* content = kit.Content();
    const bool horizontal = kit.Horizontal();
    const bool vertical = kit.Vertical();
    viewport.RemoveComponent(kit);
    // Called between the removal and the adding, so whatever it adds stands ahead of the new
    // scroll view in the viewport's component order.
    before(viewport);
    auto& scroll = viewport.AddComponent<T>();
    scroll.SetContent(content);
    scroll.SetViewport(&viewport);
    scroll.SetHorizontal(horizontal);
    scroll.SetVertical(vertical);
    return scroll;
}

}  // namespace

CatalogueList::Cards CatalogueList::MakeCards(engine::Node& parent, std::string name, std::string contentName, ui::Box box,
                                              std::string emptyText) {
    ui::ScrollList list = ui::ScrollList::Make(parent, std::move(name), std::move(contentName), ui::ScrollList::Vertical, box);
    ui::ClearTabBar(list.Content);
    // From here on `list.Scroll` names the removed component; use `scroll` instead.
    auto& scroll = ReplaceScrollView<media::MyScrollView>(list.Viewport, list.Scroll, [](engine::Node&) {});
    // Child 0 is the list's header; the rows after it are the screens' cards.
    list.Viewport.AddComponent<RowCulling>().Init(list.Content, 1);

    // The refresh indicator sits at the top of the viewport, behind the content: pulling the list
    // down uncovers it.
    engine::Node& indicator = ui::Pinned(list.Viewport.AddChild("RefreshIndicator"), {0.5f, 0}, {0.5f, 0}, {0, 0},
                                         {200, UIRefreshControl::OpenHeight});
    // AddChild would leave the indicator after the content; index 0 is what puts it behind.
    indicator.SetSiblingIndex(0);
    ui::MakeBox(indicator, false, ui::Box{ui::Gap::Small, {}, engine::TextAlignment::MiddleCenter});
    engine::Node& icon = indicator.AddChild("Icon");
    ui::Fixed(icon, 24, 24);
    auto& glyph = icon.AddComponent<engine::Text>(CatalogueIcons::ArrowDownward, ui::FontSize::Icon);
    glyph.SetIconFont(true);
    glyph.SetColor(ui::Light::SecondaryText);
    glyph.SetAlignment(engine::TextAlignment::MiddleCenter);
    glyph.SetOverflow(engine::TextOverflow::Overflow);
    // Starts switched off, so the icon is a still arrow at first.
    icon.AddComponent<shell::Spinner>().SetEnabled(false);
    engine::Text& text = ui::Label(indicator, "Text", UIRefreshControl::PullText,
                                   {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleLeft});
    indicator.SetActive(false);

    engine::Node& controlNode = list.Viewport.AddChild(N::UIRefreshControl);
    auto& refresh = controlNode.AddComponent<UIRefreshControl>();
    refresh.Init(scroll, list.Content, indicator, icon, text);

    engine::Node& empty = ui::EmptyState(list.Viewport, N::EmptyImage, ui::Icons::Inbox, std::move(emptyText));
    empty.SetActive(false);
    // Kept apart from the node so that a screen can change the wording later without searching for
    // it.
    engine::Text& emptyCaption = empty.Find(ui::CaptionName)->Get<engine::Text>();

    engine::Node& loading = ui::Overlay(list.Viewport, N::Loading, ui::Light::Background);
    ui::MakeBox(loading, true, ui::Box{0, {}, engine::TextAlignment::MiddleCenter});
    engine::Node& spinner = loading.AddChild("Spinner");
    ui::Fixed(spinner, 48, 48);
    ui::Icon(spinner, ui::IconName, ui::Icons::Autorenew, 36, ui::Light::SecondaryText);
    spinner.AddComponent<shell::Spinner>();
    // Added after the empty state, so the overlay covers it if both are active.
    loading.SetActive(false);

    return Cards{list.Viewport, list.Content, scroll, refresh, loading, empty, emptyCaption};
}

CatalogueList::Strip CatalogueList::MakeStrip(engine::Node& parent, std::string name, std::string contentName, ui::Box box) {
    ui::ScrollList list = ui::ScrollList::Make(parent, std::move(name), std::move(contentName), ui::ScrollList::Horizontal, box);
    // The component is made inside the callback, but it is needed after the call, so its address
    // is carried out through this pointer.
    ScrollRectEx* nested = nullptr;
    auto& scroll = ReplaceScrollView<engine::ScrollView>(list.Viewport, list.Scroll, [&nested](engine::Node& viewport) {
        nested = &viewport.AddComponent<ScrollRectEx>();
    });
    // The strip's own scroll view exists only once the replacement is done, so the link is made
    // last. The outer list is not known here; HomeController::BindStrip passes it to Init.
    nested->thisScrollRect = &scroll;
    return Strip{list.Viewport, list.Content, scroll, *nested};
}

}  // namespace catalogue
