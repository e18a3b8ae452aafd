/*
 * Builds the picker's node tree in code and connects it to its controller. Build adds the
 * controller first, binds the back and add buttons to it, and hands it the three nodes it works
 * on: the list content, the loading overlay and the row template. ItemRow makes that template
 * without text or click handler, because SimpleItem::Init supplies both on each copy.
 */
#include "music/SelectAudioScreen.h"

#include <string>

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "music/MusicNames.h"
#include "music/SelectAudioController.h"
#include "music/SimpleItem.h"
#include "shell/CloseSceneController.h"
#include "shell/ScreenNames.h"
#include "shell/Spinner.h"
#include "ui/Kit.h"

namespace music {
namespace {

using C = SelectAudioController;
namespace N = MusicNames;
namespace Words = MusicTexts;

constexpr float RowHeight = 56;
constexpr float RowIcon = 24;

// One library row: the music icon, the name (cut with "…" when long) and a play icon; the whole
// row is the button.
engine::Node& ItemRow(engine::Node& parent) {
    engine::Node& row = ui::Row(parent, N::ItemTemplate,
                                {ui::Gap::Medium, {ui::Gap::Large, ui::Gap::Large, 0, 0}, engine::TextAlignment::MiddleLeft});
    ui::ExpandWidth(row);
    ui::Fixed(row, -1, RowHeight);
    auto& surface = row.AddComponent<engine::Image>();
    surface.SetColor(ui::Light::Surface);
    surface.SetCornerRadius(ui::Size::CornerRadius);
    // No listener is added here. SimpleItem::Init finds this button on the copied row and connects
    // it there, so the button must sit on the same node as the SimpleItem.
    row.AddComponent<engine::Button>();
    auto& item = row.AddComponent<SimpleItem>();

    engine::Node& note = row.AddChild("Note");
    ui::Fixed(note, RowIcon, RowIcon);
    ui::Icon(note, ui::IconName, Words::MusicNoteIcon, RowIcon, ui::Light::Accent);
    engine::Text& name = ui::Label(row, N::ItemText, "", {ui::FontSize::ListTitle, ui::Light::PrimaryText});
    ui::ExpandWidth(name.GetNode());
    // This points at the template's own label. SimpleItem::RemapReferences redirects it in a copy;
    // without that, Init on a copy would write its name into the template.
    item.Text = &name;
    engine::Node& play = row.AddChild("Play");
    ui::Fixed(play, RowIcon, RowIcon);
    ui::Icon(play, ui::IconName, ui::Icons::PlayCircle, RowIcon, ui::Light::SecondaryText);
    return row;
}

}  // namespace

void SelectAudioScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    // The controller has to exist before the buttons that bind to its address. Its Container,
    // ItemTemplate and Loading are filled in further down and must be set before Awake runs, since
    // BindData returns without building rows when the first two are missing.
    auto& controller = canvas.AddComponent<C>();
    canvas.AddComponent<shell::CloseSceneController>().CloseOnBackKey(std::string(shell::ScreenNames::SelectAudio));

    engine::Node& page = ui::Panel(canvas, N::Page, ui::Light::Background);
    // The top padding keeps the list clear of the bar.
    ui::MakeBox(page, true, ui::Box{0, {0, 0, ui::Size::TopBar, 0}});
    ui::TopBar(page, Words::Title, engine::Bind(&controller, &C::Back));

    ui::ScrollList scroll = ui::ScrollList::Make(
        page, N::Scroll, N::Container, ui::ScrollList::Vertical,
        ui::Box{ui::Gap::Small, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Large, ui::Gap::Large}});
    ui::ExpandBoth(scroll.Viewport);
    // RowCount reports this node's child count, so nothing but library rows belongs under it.
    controller.Container = &scroll.Content;

    engine::Node& foot = ui::Row(page, "Foot", {0, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Medium, ui::Gap::Large}});
    ui::ExpandWidth(foot);
    engine::Button& add = ui::TextButton(foot, N::PickAudio, Words::AddMusic);
    ui::ExpandWidth(add.GetNode());
    add.OnClick.AddListener(engine::Bind(&controller, &C::PickAudio));

    // Over the list only, so that the back button and the add button work while the sample comes.
    engine::Node& loading = ui::Overlay(scroll.Viewport, N::Loading, ui::Light::Background);
    ui::MakeBox(loading, true, ui::Box{ui::Gap::Medium, {}, engine::TextAlignment::MiddleCenter});
    engine::Node& spinner = loading.AddChild("Spinner");
    ui::Fixed(spinner, 48, 48);
    ui::Icon(spinner, ui::IconName, ui::Icons::Autorenew, 36, ui::Light::SecondaryText);
    spinner.AddComponent<shell::Spinner>();
    ui::Label(loading, "Text", Words::Loading, {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleCenter});
    controller.Loading = &loading;

    // The row lives outside the list, hidden; the list's rows are its copies.
    engine::Node& templates = ui::FullRect(canvas, N::Templates);
    ui::MakeBox(templates, true);
    controller.ItemTemplate = &ItemRow(templates);
    // The holder is switched off rather than the row itself, so a copy placed under the list's
    // content does not sit below a hidden parent.
    templates.SetActive(false);
}

}  // namespace music
