#include "shell/LayoutScreen.h"

#include "engine/Button.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/LayoutController.h"
#include "shell/Spinner.h"
#include "shell/Ui.h"

namespace shell {
namespace {

struct TabLook {
    const char* name;
    const char* label;
    const char* icon;
};

constexpr TabLook kTabs[] = {
    {"Home", "首页", Icons::Home},
    {"Category", "分类", Icons::Category},
    {"Workout", "练习", Icons::FitnessCenter},
    {"MessageIcon", "消息", Icons::Message},
    {"Profile", "我的", Icons::Person},
};

}  // namespace

void LayoutScreen::Build(engine::Scene& scene) {
    engine::Node& camera = scene.CreateRoot("Main Camera");
    auto& controller = camera.AddComponent<LayoutController>();
    controller.Selected = Style::Selected;
    controller.Normal = Style::SecondaryText;

    engine::Node& canvas = Ui::ScreenCanvas(scene);

    // The loading overlay covers everything above the tab bar while a tab loads the first time.
    engine::Node& loading = canvas.AddChild("LoadingPanel");
    loading.StretchToParent(0, 0, 0, Style::TabBarHeight);
    loading.AddComponent<engine::Image>().SetColor(Style::Background);
    engine::Node& spinner = Ui::Icon(loading, "Spinner", Icons::Autorenew, 36, Style::SecondaryText);
    spinner.SetAnchor({0.5f, 0.5f});
    spinner.SetSize({48, 48});
    spinner.SetPosition({0, -16});
    spinner.AddComponent<Spinner>();
    engine::Node& loadingText = Ui::Label(loading, "Text", "加载中…", 14, Style::SecondaryText,
                                          engine::TextAlignment::MiddleCenter);
    loadingText.SetAnchor({0.5f, 0.5f});
    loadingText.SetSize({200, 24});
    loadingText.SetPosition({0, 24});
    loading.SetActive(false);
    controller.LoadingPanel = &loading;

    engine::Node& bar = canvas.AddChild("TabBar");
    bar.SetAnchors({0, 1}, {1, 1});
    bar.SetPivot({0.5f, 1});
    bar.SetSize({0, Style::TabBarHeight});
    bar.AddComponent<engine::Image>().SetColor(Style::Surface);
    engine::Node& line = bar.AddChild("Divider");
    line.SetAnchors({0, 0}, {1, 0});
    line.SetPivot({0.5f, 0});
    line.SetSize({0, 1});
    line.AddComponent<engine::Image>().SetColor(Style::Divider);

    engine::Node& tabs = Ui::Fill(bar, "Tabs");
    auto& row = tabs.AddComponent<engine::HVLayoutGroup>();
    row.SetIsVertical(false);
    row.SetChildControlWidth(true);
    row.SetChildControlHeight(true);
    row.SetChildForceExpandWidth(true);
    row.SetChildForceExpandHeight(true);

    engine::Weak<LayoutController> weak(&controller);
    for (const TabLook& look : kTabs) {
        engine::Node& tab = tabs.AddChild(look.name);
        tab.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
        const std::string name = look.name;
        tab.AddComponent<engine::Button>().OnClick.AddListener([weak, name]() {
            if (LayoutController* c = weak.Get()) {
                c->PlayClickSound();
                c->TabClick(name);
            }
        });
        // The label comes first: TabClick colours the first text under the button.
        engine::Node& label = Ui::Label(tab, "Text", look.label, 12, controller.Normal,
                                        engine::TextAlignment::LowerCenter);
        label.StretchToParent(0, 0, 0, 6);
        engine::Node& active = Ui::Icon(tab, "Active", look.icon, 24, controller.Selected);
        active.StretchToParent(0, 6, 0, 22);
        engine::Node& inactive = Ui::Icon(tab, "Inactive", look.icon, 24, controller.Normal);
        inactive.StretchToParent(0, 6, 0, 22);
        active.SetActive(false);

        if (name == "MessageIcon") {
            engine::Node& dot = tab.AddChild("NewMessageFlag");
            dot.SetAnchor({0.5f, 0});
            dot.SetPivot({0.5f, 0.5f});
            dot.SetPosition({14, 10});
            dot.SetSize({8, 8});
            auto& image = dot.AddComponent<engine::Image>();
            image.SetColor(Style::Accent);
            image.SetCornerRadius(4);
            image.SetRaycastTarget(false);
            dot.SetActive(false);
            controller.MessageFlags.push_back(&dot);
        }
    }
}

}  // namespace shell
