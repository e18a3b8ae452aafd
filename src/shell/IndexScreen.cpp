#include "shell/IndexScreen.h"

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/UICongtroller.h"
#include "ui/Kit.h"

namespace shell {
namespace {

// A card: button on the root, cover at ImageContainer/VideoImage, "Title", "Description/Text".
// The cover is a band across the top; the title and the description stack under it. A negative
// width leaves the card's width to its row or column.
void BuildCard(engine::Node& card, float width, float height, float pictureHeight) {
    ui::Fixed(card, width, height);
    auto& background = card.AddComponent<engine::Image>();
    background.SetColor(ui::Light::Surface);
    background.SetCornerRadius(ui::Size::CardRadius);
    card.AddComponent<engine::Button>();
    ui::MakeBox(card, true, ui::Box{2, {ui::Size::CardPadding, ui::Size::CardPadding, pictureHeight + ui::Gap::Small, 0}});

    engine::Node& container = ui::EdgeBar(card, "ImageContainer", pictureHeight, ui::Light::Divider);
    container.Get<engine::Image>().SetRaycastTarget(false);
    engine::Node& picture = ui::Panel(container, "VideoImage", ui::Light::Divider);
    picture.Get<engine::Image>().SetRaycastTarget(false);
    ui::Icon(picture, "Placeholder", ui::Icons::Image, ui::FontSize::Icon, ui::Light::SecondaryText);

    engine::Text& title = ui::Label(card, "Title", "", {ui::FontSize::ListTitle, ui::Light::PrimaryText,
                                                        engine::TextAlignment::MiddleLeft, true});
    ui::ExpandWidth(title.GetNode());
    ui::Fixed(title.GetNode(), -1, 22);
    engine::Node& description = card.AddChild("Description");
    ui::ExpandWidth(description);
    ui::Fixed(description, -1, 18);
    ui::Caption(description, "Text", "", {ui::FontSize::Caption, ui::Light::SecondaryText});
}

// A section heading; its box is taller than its line so that the heading keeps closer to what
// it heads than to what comes before.
void Section(engine::Node& page, const char* name, const char* title) {
    engine::Text& label =
        ui::Label(page, name, title, {ui::FontSize::ListTitle, ui::Light::PrimaryText, engine::TextAlignment::LowerLeft, true});
    ui::ExpandWidth(label.GetNode());
    ui::Fixed(label.GetNode(), -1, 32);
}

engine::Node& OnboardingPage(engine::Node& canvas, const char* name, const char* title, const char* line) {
    engine::Node& page = ui::Panel(canvas, name, ui::Light::Surface);
    ui::MakeBox(page, true, ui::Box{ui::Gap::Medium, {32, 32, 0, 0}, engine::TextAlignment::MiddleCenter});
    ui::ExpandWidth(ui::Label(page, "Title", title, {ui::FontSize::Large, ui::Light::PrimaryText,
                                                    engine::TextAlignment::MiddleCenter, true})
                        .GetNode());
    ui::ExpandWidth(ui::Label(page, "Text", line, {ui::FontSize::Body, ui::Light::SecondaryText,
                                                   engine::TextAlignment::MiddleCenter, false, engine::TextOverflow::Wrap})
                        .GetNode());
    page.SetActive(false);
    return page;
}

}  // namespace

void IndexScreen::Build(engine::Scene& scene) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& controller = canvas.AddComponent<UICongtroller>();

    // The page is one column under the top bar: the plan card, the scrolling row of further cards,
    // the level switch and the level cards, each with its heading.
    engine::Node& page = ui::Panel(canvas, "Page", ui::Light::Background);
    ui::MakeBox(page, true, ui::Box{ui::Gap::Tiny, {ui::Gap::Large, ui::Gap::Large, ui::Size::TopBar + ui::Gap::Medium, ui::Gap::Large}});
    ui::TopBar(page, "Stepback", nullptr);

    engine::Node& templateNode = canvas.AddChild("CardTemplate");
    BuildCard(templateNode, 165, 160, 96);
    templateNode.SetActive(false);
    controller.CardTemplate = &templateNode;

    engine::Node& plan = page.AddChild("PlanCard");
    BuildCard(plan, -1, 196, 132);
    ui::ExpandWidth(plan);
    controller.PlanCard = &plan;

    // The further cards run on to the screen's edges as they scroll, so the row does not clip.
    Section(page, "OthersTitle", "更多训练");
    ui::ScrollList row = ui::ScrollList::Make(page, "CardRow", "CardContainer", ui::ScrollList::Horizontal,
                                              ui::Box{ui::Gap::Medium}, false);
    ui::ExpandWidth(row.Viewport);
    ui::Fixed(row.Viewport, -1, 160);
    ui::Fixed(row.Content.AddChild("Placeholder"), 4, 160);
    controller.CardContainer = &row.Content;

    Section(page, "LevelTitle", "按难度");
    engine::Node& levelTab = page.AddChild("LevelTab");
    ui::ExpandWidth(levelTab);
    ui::Fixed(levelTab, -1, ui::Size::TouchTarget + 4);
    auto& tabBackground = levelTab.AddComponent<engine::Image>();
    tabBackground.SetColor(ui::Light::Selected);
    tabBackground.SetCornerRadius((ui::Size::TouchTarget + 4) / 2);
    engine::Node& buttons = ui::FullRect(levelTab, "Buttons", 2, 2, 2, 2);
    ui::MakeBox(buttons, false);
    const char* labels[] = {"初级", "中级", "高级"};
    const char* names[] = {"Beginner", "Medium", "Advance"};
    for (int i = 0; i < 3; ++i) {
        ui::ButtonStyle look;
        look.Background = engine::Color::White().WithAlpha(i == 0 ? 1.0f : 0.0f);
        look.CaptionColor = i == 0 ? engine::Color::Black() : engine::Color::White();
        look.FontSize = ui::FontSize::Body;
        look.Radius = ui::Size::TouchTarget / 2;
        engine::Button& button = ui::TextButton(buttons, names[i], labels[i], look);
        ui::ExpandBoth(button.GetNode());
        button.OnClick.AddListener(engine::Bind(&controller, &UICongtroller::LevelBtnClick, i));
        controller.LevelButtons.push_back({&button.GetNode().Get<engine::Image>(),
                                           &button.GetNode().Find(ui::CaptionName)->Get<engine::Text>()});
    }

    engine::Node& levels = ui::Row(page, "CategoryContainer", ui::Box{ui::Gap::Medium, {0, 0, ui::Gap::Small, 0}});
    ui::ExpandWidth(levels);
    ui::Fixed(levels, -1, 160 + ui::Gap::Small);
    controller.CategoryContainer = &levels;

    // Uppermost last: "Splash" covers the two others, and the pager hides them in this order.
    engine::Node& second = OnboardingPage(canvas, "Onboarding2", "用另一台手机当摄像头", "扫码配对后，远处的手机拍摄，这台手机显示和延时回放。");
    engine::Node& first = OnboardingPage(canvas, "Onboarding1", "跟着示范视频练习", "示范视频和你的延时画面并排显示，支持 A-B 循环和变速。");
    engine::Node& splash = OnboardingPage(canvas, "Splash", "Stepback", "延时镜子，边练边看");
    controller.OnboardingPages = {&splash, &first, &second};
}

}  // namespace shell
