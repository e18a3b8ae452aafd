/*
 * Builds one screen as a tree of nodes under a canvas and wires its controls to lines of text.
 * Each control is a node with components; a change in it runs a listener, which rewrites a label.
 * The button, the input field and the list rows all write to the same status line, so it shows
 * whichever acted last, while the slider and the toggle each have a line of their own. Listeners
 * reach the labels through weak references and do nothing once the label is gone.
 */
#include "app/DemoScene.h"

#include <memory>
#include <string>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "render/IconCodepoints.h"
#include "ui/Kit.h"

namespace app {
namespace {

using engine::Color;
using engine::Node;

// A line of body text that fills its column's width.
engine::Text& Line(Node& parent, std::string name, std::string content, float height) {
    engine::Text& text = ui::Label(parent, std::move(name), std::move(content), {ui::FontSize::Body, ui::Light::PrimaryText});
    ui::ExpandWidth(text.GetNode());
    // Only the height is given here, with -1 in the width's place; the width comes from the
    // expansion above.
    ui::Fixed(text.GetNode(), -1, height);
    return text;
}

// A coloured child over its parent, inset by the given margins (negative: it stands out).
Node& Inset(Node& parent, std::string name, Color color, float left, float top, float right, float bottom) {
    // Negative margins enlarge the child: the slider's handle passes -4 for top and bottom, so on
    // a slider 24 high it becomes 24 + 4 + 4 = 32 high.
    Node& node = ui::FullRect(parent, std::move(name), left, top, right, bottom);
    node.AddComponent<engine::Image>().SetColor(color);
    return node;
}

}  // namespace

// The order of the blocks matters: nodes stack down the column as they are added, and the status
// line has to exist before the input field and the list rows, whose listeners copy its weak
// reference.
void BuildDemoScene(engine::Scene& scene) {
    // One column from top to bottom; the list at the end takes the room that is left.
    Node& canvas = ui::ScreenCanvas(scene);
    ui::MakeBox(canvas, true, ui::Box{ui::Gap::Small, {ui::Gap::Large, ui::Gap::Large, ui::Gap::Large, ui::Gap::Large}});
    ui::Panel(canvas, "Background", ui::Light::Background);

    engine::Text& title = ui::Label(canvas, "Title", "Stepback 延迟镜像练习",
                                    {ui::FontSize::Title, ui::Light::PrimaryText, engine::TextAlignment::MiddleCenter, true});
    ui::ExpandWidth(title.GetNode());
    ui::Fixed(title.GetNode(), -1, 32);

    // Icons from the icon font, each node named after its icon.
    const char* icons[] = {"play_arrow", "pause", "volume_off", "fiber_manual_record", "arrow_back", "home", "person"};
    Node& iconRow = ui::Row(canvas, "Icons", ui::Box{ui::Gap::Medium});
    ui::Fixed(iconRow, -1, 32);
    for (const char* name : icons) {
        // The name is a C string, so it is wrapped in std::string to compare characters rather
        // than pointers.
        const Color color = std::string(name) == "fiber_manual_record" ? ui::Light::Accent : ui::Light::PrimaryText;
        engine::Text& icon = ui::Label(iconRow, name, render::IconCodepoints::Default().Utf8(name),
                                       {ui::FontSize::Icon, color, engine::TextAlignment::MiddleCenter, false,
                                        engine::TextOverflow::Overflow});
        icon.SetIconFont(true);
        ui::Fixed(icon.GetNode(), 32, 32);
    }

    // Button: counts its clicks into the status line under it.
    ui::ButtonStyle look;
    look.Width = 160;
    engine::Button& startButton = ui::TextButton(canvas, "StartButton", "开始练习", look);
    engine::Text& statusText = Line(canvas, "Status", "准备就绪", 24);
    statusText.SetColor(ui::Light::SecondaryText);
    // The count must outlive this function, so the listener shares ownership of it. Typing a name
    // or picking a row replaces the status text but not the count: after three clicks and some
    // typing, the next click shows 4.
    auto clicks = std::make_shared<int>(0);
    engine::Weak<engine::Text> statusRef(&statusText);
    startButton.OnClick.AddListener([statusRef, clicks] {
        ++*clicks;
        if (auto* s = statusRef.Get()) s->SetContent("已开始 " + std::to_string(*clicks) + " 次");
    });

    // Slider with its value as text; the slider moves its fill and handle across itself.
    Node& slider = canvas.AddChild("Volume");
    ui::Fixed(slider, 220, 24);
    slider.AddComponent<engine::Image>().SetColor(ui::Light::Divider);
    Node& fill = ui::Panel(slider, "Fill", ui::Light::Accent);
    Node& handle = Inset(slider, "Handle", ui::Light::PrimaryText, 0, -4, 0, -4);
    // The slider sets the handle's anchors across; its own width stays 16.
    handle.SetSize({16, handle.Size().y});
    handle.Get<engine::Image>().SetCornerRadius(4);
    auto& sliderControl = slider.AddComponent<engine::Slider>();
    sliderControl.SetFillRect(&fill);
    sliderControl.SetHandleRect(&handle);
    // Set without notifying, so the label below has to be written with the matching 50%; change
    // the two together. The toggle's starting state and its label are paired the same way.
    sliderControl.SetValueWithoutNotify(0.5f);
    engine::Text& volumeLabel = Line(canvas, "VolumeText", "音量 50%", 20);
    engine::Weak<engine::Text> volumeRef(&volumeLabel);
    sliderControl.OnValueChanged.AddListener([volumeRef](float value) {
        // Adding 0.5 before the cast rounds to the nearest percent: 0.678 gives 68.3 and shows 68,
        // where plain truncation would show 67.
        if (auto* t = volumeRef.Get()) t->SetContent("音量 " + std::to_string(static_cast<int>(value * 100 + 0.5f)) + "%");
    });

    // Toggle with a check mark and a line that follows it.
    Node& toggle = canvas.AddChild("Mirror");
    ui::Fixed(toggle, 52, 30);
    auto& toggleImage = toggle.AddComponent<engine::Image>();
    toggleImage.SetColor(ui::Light::Divider);
    toggleImage.SetCornerRadius(15);
    // On the 52 by 30 toggle these margins leave a 26 by 26 square at the right end, which the
    // radius of 13 turns into a circle.
    Node& check = Inset(toggle, "Check", ui::Light::Accent, 24, 2, 2, 2);
    check.Get<engine::Image>().SetCornerRadius(13);
    auto& toggleControl = toggle.AddComponent<engine::Toggle>();
    toggleControl.SetCheckGraphic(&check);
    toggleControl.SetIsOnWithoutNotify(false);
    engine::Text& mirrorLabel = Line(canvas, "MirrorText", "镜像：关", 20);
    engine::Weak<engine::Text> mirrorRef(&mirrorLabel);
    toggleControl.OnValueChanged.AddListener([mirrorRef](bool on) {
        if (auto* t = mirrorRef.Get()) t->SetContent(on ? "镜像：开" : "镜像：关");
    });

    // Input field: its text greets in the status line.
    Node& input = canvas.AddChild("Name");
    ui::ExpandWidth(input);
    ui::Fixed(input, -1, 40);
    auto& inputImage = input.AddComponent<engine::Image>();
    inputImage.SetColor(ui::Light::Surface);
    inputImage.SetCornerRadius(6);
    engine::Text& shown = ui::Caption(input, "Text", "", {ui::FontSize::ListTitle, ui::Light::PrimaryText});
    shown.GetNode().StretchToParent(ui::Gap::Medium, 0, ui::Gap::Medium, 0);
    engine::Text& placeholder =
        ui::Caption(input, "Placeholder", "输入昵称", {ui::FontSize::ListTitle, ui::Light::SecondaryText});
    // Same margins and font size as the typed text, so the two line up.
    placeholder.GetNode().StretchToParent(ui::Gap::Medium, 0, ui::Gap::Medium, 0);
    auto& field = input.AddComponent<engine::InputField>();
    field.SetTextComponent(&shown);
    field.SetPlaceholder(&placeholder.GetNode());
    field.SetCharacterLimit(20);
    field.OnValueChanged.AddListener([statusRef](const std::string& text) {
        // Clearing the field brings back the status line's starting text.
        if (auto* s = statusRef.Get()) s->SetContent(text.empty() ? "准备就绪" : "你好，" + text);
    });

    // Scroll list of rows in a clipping viewport; a tap on a row selects it.
    ui::ScrollList list = ui::ScrollList::Make(canvas, "List", "Content", ui::ScrollList::Vertical, ui::Box{1});
    ui::ExpandBoth(list.Viewport);
    list.Viewport.Get<engine::Image>().SetColor(ui::Light::Surface);
    const char* moves[] = {"深蹲", "弓步", "开合跳", "平板支撑", "波比跳"};
    for (int i = 0; i < 20; ++i) {
        Node& row = list.Content.AddChild("Row" + std::to_string(i));
        ui::ExpandWidth(row);
        ui::Fixed(row, -1, 48);
        row.AddComponent<engine::Image>().SetColor(i % 2 ? ui::Light::Surface : ui::Light::Background);
        auto& rowButton = row.AddComponent<engine::Button>();
        // Node names count from 0 but labels from 1, and the five moves repeat: Row7 reads "第 8 行
        // · 开合跳练习", since 7 % 5 is 2.
        const std::string text = "第 " + std::to_string(i + 1) + " 行 · " + moves[i % 5] + "练习";
        ui::Caption(row, "Label", text, {ui::FontSize::ListTitle, ui::Light::PrimaryText})
            .GetNode()
            .StretchToParent(ui::Gap::Large, 0, ui::Gap::Large, 0);
        // The text is captured by copy because the local string ends with each pass of the loop.
        rowButton.OnClick.AddListener([statusRef, text] {
            if (auto* s = statusRef.Get()) s->SetContent("选中：" + text);
        });
    }
}

}  // namespace app
