#include "shell/IndexScreen.h"

#include "engine/Button.h"
#include "engine/ContentSizeFitter.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "shell/UICongtroller.h"
#include "shell/Ui.h"

namespace shell {
namespace {

// A card: button on the root, cover at ImageContainer/VideoImage, "Title", "Description/Text".
void BuildCard(engine::Node& card, float width, float height, float pictureHeight) {
    card.SetSize({width, height});
    card.AddComponent<engine::LayoutElement>().SetPreferredSize(width, height);
    auto& background = card.AddComponent<engine::Image>();
    background.SetColor(Style::Surface);
    background.SetCornerRadius(12);
    card.AddComponent<engine::Button>();

    engine::Node& container = card.AddChild("ImageContainer");
    Ui::Place(container, 0, 0, width, pictureHeight);
    engine::Node& picture = Ui::Panel(container, "VideoImage", Style::Divider);
    picture.Get<engine::Image>().SetRaycastTarget(false);
    Ui::Icon(picture, "Placeholder", Icons::Image, 24, Style::SecondaryText);

    engine::Node& title = Ui::Label(card, "Title", "", 16, Style::PrimaryText);
    Ui::Place(title, 12, pictureHeight + 8, width - 24, 22);
    title.Get<engine::Text>().SetOverflow(engine::TextOverflow::Ellipsis);
    title.Get<engine::Text>().SetBold(true);
    engine::Node& description = card.AddChild("Description");
    Ui::Place(description, 12, pictureHeight + 32, width - 24, 18);
    engine::Node& text = Ui::Label(description, "Text", "", 12, Style::SecondaryText);
    text.Get<engine::Text>().SetOverflow(engine::TextOverflow::Ellipsis);
}

engine::Node& Section(engine::Node& page, const char* name, const char* title, float y) {
    engine::Node& label = Ui::Label(page, name, title, 16, Style::PrimaryText);
    Ui::Place(label, 16, y, 343, 24);
    label.Get<engine::Text>().SetBold(true);
    return label;
}

engine::Node& OnboardingPage(engine::Node& canvas, const char* name, const char* title, const char* line) {
    engine::Node& page = Ui::Panel(canvas, name, Style::Surface);
    engine::Node& heading = Ui::Label(page, "Title", title, 24, Style::PrimaryText, engine::TextAlignment::MiddleCenter);
    heading.SetAnchor({0.5f, 0.45f});
    heading.SetSize({343, 40});
    heading.Get<engine::Text>().SetBold(true);
    engine::Node& text = Ui::Label(page, "Text", line, 14, Style::SecondaryText, engine::TextAlignment::MiddleCenter);
    text.SetAnchor({0.5f, 0.52f});
    text.SetSize({311, 48});
    page.SetActive(false);
    return page;
}

}  // namespace

void IndexScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = Ui::ScreenCanvas(scene);
    engine::Node& page = Ui::Panel(canvas, "Page", Style::Background);
    Ui::TopBar(page, "Stepback", nullptr);

    engine::Node& templateNode = canvas.AddChild("CardTemplate");
    BuildCard(templateNode, 165, 160, 96);
    templateNode.SetActive(false);

    engine::Node& plan = page.AddChild("PlanCard");
    BuildCard(plan, 343, 196, 132);
    Ui::Place(plan, 16, 60, 343, 196);

    Section(page, "OthersTitle", "更多训练", 268);
    engine::Node& viewport = page.AddChild("CardRow");
    Ui::Place(viewport, 0, 296, 375, 160);
    viewport.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
    viewport.AddComponent<engine::RectMask>();
    engine::Node& row = viewport.AddChild("CardContainer");
    Ui::Place(row, 0, 0, 375, 160);
    auto& rowLayout = row.AddComponent<engine::HVLayoutGroup>();
    rowLayout.SetIsVertical(false);
    rowLayout.SetSpacing(12);
    rowLayout.SetPadding({16, 0, 0, 0});
    rowLayout.SetChildForceExpandWidth(false);
    rowLayout.SetChildForceExpandHeight(false);
    auto& fitter = row.AddComponent<engine::ContentSizeFitter>();
    fitter.SetHorizontalFit(engine::FitMode::PreferredSize);
    fitter.SetVerticalFit(engine::FitMode::Unconstrained);
    engine::Node& placeholder = row.AddChild("Placeholder");
    placeholder.AddComponent<engine::LayoutElement>().SetPreferredSize(4, 160);
    auto& scroll = viewport.AddComponent<engine::ScrollView>();
    scroll.SetContent(&row);
    scroll.SetViewport(&viewport);
    scroll.SetHorizontal(true);
    scroll.SetVertical(false);

    Section(page, "LevelTitle", "按难度", 468);
    engine::Node& levelTab = page.AddChild("LevelTab");
    Ui::Place(levelTab, 16, 496, 343, 40);
    auto& tabBackground = levelTab.AddComponent<engine::Image>();
    tabBackground.SetColor(Style::Selected);
    tabBackground.SetCornerRadius(20);
    engine::Node& buttons = Ui::Fill(levelTab, "Buttons");
    buttons.StretchToParent(4, 4, 4, 4);
    auto& buttonsLayout = buttons.AddComponent<engine::HVLayoutGroup>();
    buttonsLayout.SetIsVertical(false);
    buttonsLayout.SetChildControlWidth(true);
    buttonsLayout.SetChildControlHeight(true);
    buttonsLayout.SetChildForceExpandWidth(true);
    buttonsLayout.SetChildForceExpandHeight(true);

    engine::Node& levels = page.AddChild("CategoryContainer");
    Ui::Place(levels, 0, 548, 375, 160);
    auto& levelsLayout = levels.AddComponent<engine::HVLayoutGroup>();
    levelsLayout.SetIsVertical(false);
    levelsLayout.SetSpacing(12);
    levelsLayout.SetPadding({16, 16, 0, 0});
    levelsLayout.SetChildForceExpandWidth(false);
    levelsLayout.SetChildForceExpandHeight(false);

    auto& controller = canvas.AddComponent<UICongtroller>();
    controller.CardTemplate = &templateNode;
    controller.PlanCard = &plan;
    controller.CardContainer = &row;
    controller.CategoryContainer = &levels;

    engine::Weak<UICongtroller> weak(&controller);
    const char* labels[] = {"初级", "中级", "高级"};
    const char* names[] = {"Beginner", "Medium", "Advance"};
    for (int i = 0; i < 3; ++i) {
        engine::Node& button = buttons.AddChild(names[i]);
        auto& image = button.AddComponent<engine::Image>();
        image.SetColor(engine::Color::White().WithAlpha(i == 0 ? 1.0f : 0.0f));
        image.SetCornerRadius(16);
        button.AddComponent<engine::Button>().OnClick.AddListener([weak, i]() {
            if (UICongtroller* c = weak.Get()) c->LevelBtnClick(i);
        });
        Ui::Label(button, "Text", labels[i], 14, i == 0 ? engine::Color::Black() : engine::Color::White(),
                  engine::TextAlignment::MiddleCenter);
    }

    // Uppermost last: "Splash" covers the two others.
    OnboardingPage(canvas, "Onboarding2", "用另一台手机当摄像头", "扫码配对后，远处的手机拍摄，这台手机显示和延时回放。");
    OnboardingPage(canvas, "Onboarding1", "跟着示范视频练习", "示范视频和你的延时画面并排显示，支持 A-B 循环和变速。");
    OnboardingPage(canvas, "Splash", "Stepback", "延时镜子，边练边看");
}

}  // namespace shell
