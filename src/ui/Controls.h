#pragma once
// The kit's controls: labels, text and icon buttons, toggle buttons and segmented controls, cards,
// the empty state of a list, and the screen's top bar, all in the app's look (ui/Theme.h).
//
// One naming rule for the children a builder makes: a caption is the child `Text` and an icon
// glyph the child `Icon`; a toggle's selected look is `Checkmark`. The practice screens' buttons
// and toggles were first named with the caption `Label`, and scripts find them by it, so their
// styles pass CaptionName "Label"; new screens keep the rule.

#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Text.h"
#include "ui/Theme.h"

namespace engine {
class Button;
class Node;
class Toggle;
class ToggleGroup;
}  // namespace engine

namespace ui {

inline constexpr const char* CaptionName = "Text";
inline constexpr const char* IconName = "Icon";

struct TextStyle {
    float Size = FontSize::Body;
    engine::Color Color = Light::PrimaryText;
    engine::TextAlignment Alignment = engine::TextAlignment::MiddleLeft;
    bool Bold = false;
    // Text never runs out of its rect: it is cut with "…" (or wraps onto more lines).
    engine::TextOverflow Overflow = engine::TextOverflow::Ellipsis;
};

// The look of a button or toggle. A negative Width asks for the caption's width plus padding.
struct ButtonStyle {
    engine::Color Background = Light::Selected;
    engine::Color CaptionColor = engine::Color::White();
    float FontSize = FontSize::ListTitle;
    float Width = -1;
    float Height = Size::TouchTarget;
    float Radius = Size::CornerRadius;
    const char* CaptionName = ui::CaptionName;
    // Behind the caption of a toggle that is on.
    engine::Color SelectedBackground = Dark::Selected;
};

// The dark screens' looks.
ButtonStyle DarkButton(float width = -1);
ButtonStyle DarkToggle(float width = -1);

// A text that its row or column sizes from its content (or that FullRect / Fixed place).
engine::Text& Label(engine::Node& parent, std::string name, std::string text, TextStyle style = {});
// A text over all of `node` (a caption on a button, a title in a bar).
engine::Text& Caption(engine::Node& node, std::string name, std::string text, TextStyle style = {});
// An icon glyph from the icon font, centred in a node of its size.
engine::Text& Icon(engine::Node& parent, std::string name, const char* icon, float size, engine::Color color);

engine::Button& TextButton(engine::Node& parent, std::string name, std::string caption, ButtonStyle style = {});
// A 44-unit square button with an icon, and a caption under it when one is given.
engine::Button& IconButton(engine::Node& parent, std::string name, const char* icon, engine::Color color,
                           std::string caption = {});
// A button that stays on or off; its `Checkmark` child shows it on.
engine::Toggle& ToggleButton(engine::Node& parent, std::string name, std::string caption, ButtonStyle style = {});

struct Segment {
    std::string Name;
    std::string Caption;
};
// A row of toggle buttons of which exactly one is on; a tap on the one that is on keeps it on.
engine::ToggleGroup& SegmentedControl(engine::Node& parent, std::string name, const std::vector<Segment>& segments,
                                      ButtonStyle style, float spacing = Gap::Tiny);
// Makes the toggles directly under `row` one choice (for a row built by hand).
engine::ToggleGroup& OneChoice(engine::Node& row);

// A surface with rounded corners and 12 units of padding that stacks its children.
engine::Node& Card(engine::Node& parent, std::string name, engine::Color surface = Light::Surface,
                   float spacing = Gap::Small);

// What a list shows when it has nothing: an icon over a line of text, centred in the list's area.
// Children `Icon` and `Text`.
engine::Node& EmptyState(engine::Node& parent, std::string name, const char* icon, std::string text,
                         engine::Color color = Light::SecondaryText);

// The light screens' 48-unit bar at the top: the title `Title` centred, and with `onBack` an icon
// button `Back`; a hairline `Divider` under it. The bar itself is `Top`.
engine::Node& TopBar(engine::Node& parent, std::string title, std::function<void()> onBack);

}  // namespace ui
