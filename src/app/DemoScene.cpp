#include "app/DemoScene.h"

#include <string>

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/ContentSizeFitter.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/Scene.h"
#include "engine/ScrollView.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "render/IconCodepoints.h"

namespace app {
namespace {

using engine::Color;
using engine::Node;
using engine::Vec2;

const Color Background = Color::Rgb(247, 247, 250);
const Color Surface = Color::White();
const Color Primary = Color::Rgb(28, 28, 30);
const Color Secondary = Color::Rgb(110, 110, 118);
const Color Divider = Color::Rgb(229, 229, 234);
const Color Accent = Color::Rgb(255, 59, 48);

// A child placed by its top-left corner in the parent's units.
Node& Place(Node& parent, std::string name, float x, float y, float w, float h) {
    Node& node = parent.AddChild(std::move(name));
    node.SetAnchor({0, 0});
    node.SetPivot({0, 0});
    node.SetPosition({x, y});
    node.SetSize({w, h});
    return node;
}

// A child as wide as the parent minus the margins, at a height from the top.
Node& Row(Node& parent, std::string name, float y, float h, float left = 16, float right = 16) {
    Node& node = parent.AddChild(std::move(name));
    node.SetAnchors({0, 0}, {1, 0});
    node.SetPivot({0, 0});
    node.SetPosition({left, y});
    node.SetSize({-(left + right), h});
    return node;
}

engine::Text& Label(Node& node, std::string content, float size, Color color,
                    engine::TextAlignment alignment = engine::TextAlignment::MiddleLeft) {
    auto& text = node.AddComponent<engine::Text>(std::move(content), size);
    text.SetColor(color);
    text.SetAlignment(alignment);
    text.SetRaycastTarget(false);
    return text;
}

Node& Fill(Node& parent, std::string name) {
    Node& node = parent.AddChild(std::move(name));
    node.StretchToParent();
    return node;
}

}  // namespace

void BuildDemoScene(engine::Scene& scene) {
    Node& canvas = scene.CreateRoot("Canvas");
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::CanvasScaler>().SetReferenceResolution({375, 812});
    Fill(canvas, "Background").AddComponent<engine::Image>().SetColor(Background);

    Node& title = Row(canvas, "Title", 16, 32);
    Label(title, "Stepback 延迟镜像练习", 18, Primary, engine::TextAlignment::MiddleCenter).SetBold(true);

    // Icons from the icon font, each node named after its icon.
    const char* icons[] = {"play_arrow", "pause", "volume_off", "fiber_manual_record", "arrow_back", "home", "person"};
    Node& iconRow = Row(canvas, "Icons", 56, 32);
    float x = 0;
    for (const char* name : icons) {
        Node& icon = Place(iconRow, name, x, 0, 32, 32);
        auto& text = Label(icon, render::IconCodepoints::Default().Utf8(name), 24,
                           std::string(name) == "fiber_manual_record" ? Accent : Primary,
                           engine::TextAlignment::MiddleCenter);
        text.SetIconFont(true);
        x += 44;
    }

    Node& status = Place(canvas, "Status", 188, 100, 171, 44);
    auto& statusText = Label(status, "准备就绪", 14, Secondary);

    // Button: counts its clicks into the status line.
    Node& button = Place(canvas, "StartButton", 16, 100, 160, 44);
    auto& buttonImage = button.AddComponent<engine::Image>();
    buttonImage.SetColor(Primary);
    buttonImage.SetCornerRadius(8);
    auto& startButton = button.AddComponent<engine::Button>();
    Label(Fill(button, "Label"), "开始练习", 16, Color::White(), engine::TextAlignment::MiddleCenter);
    auto clicks = std::make_shared<int>(0);
    engine::Weak<engine::Text> statusRef(&statusText);
    startButton.OnClick.AddListener([statusRef, clicks] {
        ++*clicks;
        if (auto* s = statusRef.Get()) s->SetContent("已开始 " + std::to_string(*clicks) + " 次");
    });

    // Slider with its value as text.
    Node& slider = Place(canvas, "Volume", 16, 164, 220, 24);
    slider.AddComponent<engine::Image>().SetColor(Divider);
    Node& fill = Place(slider, "Fill", 0, 0, 0, 24);
    fill.AddComponent<engine::Image>().SetColor(Accent);
    Node& handle = Place(slider, "Handle", 0, -4, 16, 32);
    auto& handleImage = handle.AddComponent<engine::Image>();
    handleImage.SetColor(Primary);
    handleImage.SetCornerRadius(4);
    auto& sliderControl = slider.AddComponent<engine::Slider>();
    sliderControl.SetFillRect(&fill);
    sliderControl.SetHandleRect(&handle);
    sliderControl.SetValueWithoutNotify(0.5f);
    Node& volumeText = Place(canvas, "VolumeText", 248, 164, 111, 24);
    auto& volumeLabel = Label(volumeText, "音量 50%", 14, Primary);
    engine::Weak<engine::Text> volumeRef(&volumeLabel);
    sliderControl.OnValueChanged.AddListener([volumeRef](float value) {
        if (auto* t = volumeRef.Get()) t->SetContent("音量 " + std::to_string(static_cast<int>(value * 100 + 0.5f)) + "%");
    });

    // Toggle with a check mark and a label that follows it.
    Node& toggle = Place(canvas, "Mirror", 16, 204, 52, 30);
    auto& toggleImage = toggle.AddComponent<engine::Image>();
    toggleImage.SetColor(Divider);
    toggleImage.SetCornerRadius(15);
    Node& check = Place(toggle, "Check", 24, 2, 26, 26);
    auto& checkImage = check.AddComponent<engine::Image>();
    checkImage.SetColor(Accent);
    checkImage.SetCornerRadius(13);
    auto& toggleControl = toggle.AddComponent<engine::Toggle>();
    toggleControl.SetCheckGraphic(&check);
    toggleControl.SetIsOnWithoutNotify(false);
    Node& mirrorText = Place(canvas, "MirrorText", 80, 204, 200, 30);
    auto& mirrorLabel = Label(mirrorText, "镜像：关", 14, Primary);
    engine::Weak<engine::Text> mirrorRef(&mirrorLabel);
    toggleControl.OnValueChanged.AddListener([mirrorRef](bool on) {
        if (auto* t = mirrorRef.Get()) t->SetContent(on ? "镜像：开" : "镜像：关");
    });

    // Input field: its text greets in the status line.
    Node& input = Row(canvas, "Name", 248, 40);
    auto& inputImage = input.AddComponent<engine::Image>();
    inputImage.SetColor(Surface);
    inputImage.SetCornerRadius(6);
    Node& inputText = Row(input, "Text", 0, 40, 12, 12);
    auto& shown = Label(inputText, "", 16, Primary);
    Node& placeholder = Row(input, "Placeholder", 0, 40, 12, 12);
    Label(placeholder, "输入昵称", 16, Secondary);
    auto& field = input.AddComponent<engine::InputField>();
    field.SetTextComponent(&shown);
    field.SetPlaceholder(&placeholder);
    field.SetCharacterLimit(20);
    field.OnValueChanged.AddListener([statusRef](const std::string& text) {
        if (auto* s = statusRef.Get()) s->SetContent(text.empty() ? "准备就绪" : "你好，" + text);
    });

    // Scroll list of rows in a clipping viewport; a tap on a row selects it.
    Node& list = canvas.AddChild("List");
    list.SetAnchors({0, 0}, {1, 1});
    list.SetPivot({0, 0});
    list.SetPosition({16, 304});
    list.SetSize({-32, -320});
    list.AddComponent<engine::Image>().SetColor(Surface);
    list.AddComponent<engine::RectMask>();
    auto& scroll = list.AddComponent<engine::ScrollView>();
    Node& content = list.AddChild("Content");
    content.SetAnchors({0, 0}, {1, 0});
    content.SetPivot({0, 0});
    content.SetPosition({0, 0});
    content.SetSize({0, 0});
    auto& column = content.AddComponent<engine::HVLayoutGroup>();
    column.SetIsVertical(true);
    column.SetSpacing(1);
    column.SetChildForceExpandHeight(false);
    content.AddComponent<engine::ContentSizeFitter>().SetVerticalFit(engine::FitMode::PreferredSize);
    scroll.SetContent(&content);
    scroll.SetViewport(&list);
    const char* moves[] = {"深蹲", "弓步", "开合跳", "平板支撑", "波比跳"};
    for (int i = 0; i < 20; ++i) {
        Node& row = content.AddChild("Row" + std::to_string(i));
        row.SetSize({0, 48});
        row.AddComponent<engine::LayoutElement>().SetPreferredHeight(48);
        row.AddComponent<engine::Image>().SetColor(i % 2 ? Surface : Background);
        auto& rowButton = row.AddComponent<engine::Button>();
        Node& label = Row(row, "Label", 0, 48, 16, 16);
        const std::string text = "第 " + std::to_string(i + 1) + " 行 · " + moves[i % 5] + "练习";
        Label(label, text, 16, Primary);
        rowButton.OnClick.AddListener([statusRef, text] {
            if (auto* s = statusRef.Get()) s->SetContent("选中：" + text);
        });
    }
}

}  // namespace app
