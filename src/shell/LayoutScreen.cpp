/*
 * Builds the object tree of the base screen and hands the controller the parts it changes later.
 * The controller is created first and given its colours, because the labels and icons take them
 * from it as they are built. The overlay, each tab's icons and label, and the message dot are then
 * registered with it as weak references, so the scene keeps ownership. After that the layout has
 * no further part: a tap goes from the button straight to the controller's bound methods.
 */
#include "shell/LayoutScreen.h"

#include <string>

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/LayoutController.h"
#include "shell/Spinner.h"
#include "ui/Kit.h"

namespace shell {
namespace {

struct TabLook {
    const char* name;
    const char* label;
    const char* icon;
};

// The names are keys: LayoutController::ScreenOfTab compares them letter for letter, and a name
// changed only here would give a tab that lights up but opens nothing. The labels are display text
// and can change freely. The order of the rows is the order in which the tabs are added to the
// bar.
constexpr TabLook kTabs[] = {
    {"Home", "首页", ui::Icons::Home},
    {"Category", "分类", ui::Icons::Category},
    {"Workout", "练习", ui::Icons::FitnessCenter},
    {"MessageIcon", "消息", ui::Icons::Message},
    {"Profile", "我的", ui::Icons::Person},
};

// Inside a tab: the icon's box leaves room for the label under it.
constexpr float kIconTop = 6;
constexpr float kLabelBottom = 6;
// Measured from the tab's bottom edge, as kLabelBottom is. The icon's box ends 22 units up and the
// label's box begins 6 units up, which leaves 22 - 6 = 16 units for the caption before it reaches
// the icon.
constexpr float kLabelRoom = 22;

}  // namespace

void LayoutScreen::Build(engine::Scene& scene) {
    engine::Node& camera = scene.CreateRoot("Main Camera");
    auto& controller = camera.AddComponent<LayoutController>();
    controller.Selected = ui::Light::Selected;
    controller.Normal = ui::Light::SecondaryText;

    engine::Node& canvas = ui::ScreenCanvas(scene);

    // The loading overlay covers everything above the tab bar while a tab loads the first time:
    // the spinning icon over its line, centred.
    engine::Node& loading = ui::FullRect(canvas, "LoadingPanel", 0, 0, 0, ui::Size::TabBar);
    loading.AddComponent<engine::Image>().SetColor(ui::Light::Background);
    ui::MakeBox(loading, true, ui::Box{ui::Gap::Small, {}, engine::TextAlignment::MiddleCenter});
    engine::Text& spinner = ui::Label(loading, "Spinner", ui::Icons::Autorenew,
                                      {36, ui::Light::SecondaryText, engine::TextAlignment::MiddleCenter, false,
                                       engine::TextOverflow::Overflow});
    spinner.SetIconFont(true);
    ui::Fixed(spinner.GetNode(), 48, 48);
    spinner.GetNode().AddComponent<Spinner>();
    ui::Label(loading, "Text", "加载中…", {ui::FontSize::Body, ui::Light::SecondaryText, engine::TextAlignment::MiddleCenter});
    // Hidden from the start; MySceneManager shows it through the controller's LoadingPanel when a
    // tab screen has to be loaded.
    loading.SetActive(false);
    controller.LoadingPanel = &loading;

    engine::Node& bar = ui::EdgeBar(canvas, "TabBar", ui::Size::TabBar, ui::Light::Surface, true);
    ui::EdgeBar(bar, "Divider", 1, ui::Light::Divider);

    // Five tabs sharing the bar's width evenly.
    engine::Node& tabs = ui::FullRect(bar, "Tabs");
    ui::MakeBox(tabs, false);
    for (const TabLook& look : kTabs) {
        engine::Node& tab = tabs.AddChild(look.name);
        ui::ExpandBoth(tab);
        tab.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
        auto& button = tab.AddComponent<engine::Button>();
        button.OnClick.AddListener(engine::Bind(&controller, &LayoutController::PlayClickSound));
        // One method serves all the tabs: the name bound here is the one TabClick compares with
        // TabLook::Name, so both must come from the same table row.
        button.OnClick.AddListener(engine::Bind(&controller, &LayoutController::TabClick, std::string(look.name)));
        engine::Text& label = ui::Caption(tab, "Text", look.label,
                                          {ui::FontSize::Caption, controller.Normal, engine::TextAlignment::LowerCenter});
        label.GetNode().StretchToParent(0, 0, 0, kLabelBottom);
        engine::Text& active = ui::Icon(tab, "Active", look.icon, ui::FontSize::Icon, controller.Selected);
        active.GetNode().StretchToParent(0, kIconTop, 0, kLabelRoom);
        engine::Text& inactive = ui::Icon(tab, "Inactive", look.icon, ui::FontSize::Icon, controller.Normal);
        inactive.GetNode().StretchToParent(0, kIconTop, 0, kLabelRoom);
        // Only the "Active" icon is switched off, so each tab begins in its unchosen look. The
        // controller's Start then chooses "Home".
        active.GetNode().SetActive(false);
        // The values follow the field order of LayoutController::TabLook. Both icons are nodes, so
        // swapping them would still compile and would show the chosen look on every tab but the
        // chosen one.
        controller.TabLooks.push_back({look.name, &active.GetNode(), &inactive.GetNode(), &label});

        // Only the messages tab gets a dot. It stays off until UpdateMessageFlagToStatus(true)
        // reaches it through MessageFlags.
        if (std::string(look.name) == "MessageIcon") {
            engine::Node& dot = ui::Badge(tab, "NewMessageFlag", ui::Light::Accent, kIconTop);
            dot.SetActive(false);
            controller.MessageFlags.push_back(&dot);
        }
    }
}

}  // namespace shell
