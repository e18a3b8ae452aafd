/*
 * Assembles labels, buttons, toggles and cards from child nodes and engine components, and returns
 * the component or node that a screen goes on to use. Text builders meet in one styling function;
 * they differ in whether the text is a laid-out child, whose size its parent's box can use, or a
 * full rect that the box ignores. A button's width setting decides between the two, so its caption
 * and its sizing have to follow the same test. Looks come from the style structs and the theme.
 */
#include "ui/Controls.h"

#include <utility>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Toggle.h"
#include "engine/ToggleGroup.h"
#include "ui/Containers.h"

namespace ui {

namespace {

// Room left and right of a caption inside a button that sizes itself to it.
constexpr float CaptionPadding = 12;

// A button of a given width takes exactly that size; one without a width asks its row for the
// caption's measured width plus padding (its caption is then a laid-out child, not a full rect),
// and never less than a touch target.
void SizeButton(engine::Node& node, const ButtonStyle& style) {
    // Zero counts as a given width; only a negative value asks for sizing by content.
    if (style.Width >= 0) {
        Fixed(node, style.Width, style.Height);
        return;
    }
    // A caption measuring 40 units asks for 12 + 40 + 12 = 64; one measuring 10 comes to 34 and is
    // raised to the 44-unit minimum below. There is no vertical padding because the style sets the
    // height.
    MakeBox(node, false, Box{0, {CaptionPadding, CaptionPadding, 0, 0}, engine::TextAlignment::MiddleCenter});
    // The node comes fresh from TextButton or ToggleButton, so the element is added without
    // looking for an existing one. A later ExpandWidth, as in SegmentedControl, finds this one and
    // keeps its minimums.
    auto& element = node.AddComponent<engine::LayoutElement>();
    element.SetMinWidth(Size::TouchTarget);
    element.SetMinHeight(style.Height);
    element.SetPreferredHeight(style.Height);
}

// The rounded background every button and toggle stands on.
void AddBackground(engine::Node& node, const ButtonStyle& style) {
    auto& background = node.AddComponent<engine::Image>();
    background.SetColor(style.Background);
    background.SetCornerRadius(style.Radius);
}

// With a given width the caption is a full rect over the button; without one it is a laid-out
// child that the box made in SizeButton can measure. If the two functions tested Width
// differently, a content-sized button would ignore its caption and shrink to its minimum.
engine::Text& ButtonCaption(engine::Node& node, std::string caption, const ButtonStyle& style) {
    const TextStyle look{style.FontSize, style.CaptionColor, engine::TextAlignment::MiddleCenter};
    return style.Width >= 0 ? Caption(node, style.CaptionName, std::move(caption), look)
                            : Label(node, style.CaptionName, std::move(caption), look);
}

}  // namespace

ButtonStyle DarkButton(float width) {
    ButtonStyle style;
    style.Background = Dark::Control;
    style.CaptionColor = Dark::Text;
    style.FontSize = FontSize::Body;
    style.Width = width;
    style.CaptionName = "Label";
    return style;
}

// Overrides only font size, height and radius, so a change to DarkButton's colours or caption name
// reaches these toggles too.
ButtonStyle DarkToggle(float width) {
    ButtonStyle style = DarkButton(width);
    style.FontSize = FontSize::Caption;
    style.Height = 32;
    style.Radius = 6;
    return style;
}

namespace {

// Puts a text in the given style on `node`; taps go through it to the control it labels.
engine::Text& StyledText(engine::Node& node, std::string text, const TextStyle& style) {
    auto& label = node.AddComponent<engine::Text>(std::move(text), style.Size);
    label.SetColor(style.Color);
    label.SetAlignment(style.Alignment);
    label.SetBold(style.Bold);
    label.SetOverflow(style.Overflow);
    label.SetRaycastTarget(false);
    return label;
}

}  // namespace

engine::Text& Label(engine::Node& parent, std::string name, std::string text, TextStyle style) {
    return StyledText(parent.AddChild(std::move(name)), std::move(text), style);
}

engine::Text& Caption(engine::Node& node, std::string name, std::string text, TextStyle style) {
    return StyledText(FullRect(node, std::move(name)), std::move(text), style);
}

engine::Text& Icon(engine::Node& parent, std::string name, const char* icon, float size, engine::Color color) {
    // Overflow keeps the glyph whole when its node is tighter than the font's line; the default
    // style could replace it with an ellipsis.
    engine::Text& glyph = Caption(parent, std::move(name), icon,
                                  TextStyle{size, color, engine::TextAlignment::MiddleCenter, false,
                                            engine::TextOverflow::Overflow});
    glyph.SetIconFont(true);
    return glyph;
}

engine::Button& TextButton(engine::Node& parent, std::string name, std::string caption, ButtonStyle style) {
    engine::Node& node = parent.AddChild(std::move(name));
    AddBackground(node, style);
    auto& button = node.AddComponent<engine::Button>();
    ButtonCaption(node, std::move(caption), style);
    SizeButton(node, style);
    return button;
}

engine::Button& IconButton(engine::Node& parent, std::string name, const char* icon, engine::Color color,
                           std::string caption) {
    engine::Node& node = parent.AddChild(std::move(name));
    // Invisible, but it lets the whole target take taps, since the glyph and caption texts let
    // them through.
    node.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
    auto& button = node.AddComponent<engine::Button>();
    if (caption.empty()) {
        Fixed(node, Size::TouchTarget, Size::TouchTarget);
        Icon(node, IconName, icon, FontSize::Icon, color);
        return button;
    }
    // Icon above, caption below, in a column the width of the longer of the two.
    MakeBox(node, true, Box{0, {}, engine::TextAlignment::MiddleCenter});
    auto& element = node.AddComponent<engine::LayoutElement>();
    element.SetMinWidth(Size::TouchTarget);
    element.SetMinHeight(Size::TouchTarget);
    engine::Node& glyph = node.AddChild(IconName);
    // The glyph's box gives up one caption size, so that box and a caption line of that size add
    // up to the touch target. A taller line makes the button ask for more, as the target is only
    // its minimum.
    Fixed(glyph, Size::TouchTarget - FontSize::Caption, Size::TouchTarget - FontSize::Caption);
    // Icon makes a full rect, which the column ignores; the fixed-size node around it is what
    // takes up room above the caption.
    Icon(glyph, "Glyph", icon, FontSize::DenseIcon, color);
    Label(node, CaptionName, std::move(caption), TextStyle{FontSize::Caption, color, engine::TextAlignment::MiddleCenter});
    return button;
}

engine::Toggle& ToggleButton(engine::Node& parent, std::string name, std::string caption, ButtonStyle style) {
    engine::Node& node = parent.AddChild(std::move(name));
    AddBackground(node, style);
    auto& toggle = node.AddComponent<engine::Toggle>();
    // Made before the caption so that it lies behind it. As a full rect it also stays out of the
    // button's own box and does not push the caption aside.
    engine::Node& check = Panel(node, "Checkmark", style.SelectedBackground);
    check.Get<engine::Image>().SetCornerRadius(style.Radius);
    check.Get<engine::Image>().SetRaycastTarget(false);
    toggle.SetCheckGraphic(&check);
    ButtonCaption(node, std::move(caption), style);
    SizeButton(node, style);
    return toggle;
}

// Joins only the toggles already under the row, so call it after the row is filled. Calling it
// again reuses the group and takes in toggles added since.
engine::ToggleGroup& OneChoice(engine::Node& row) {
    auto* group = row.GetComponent<engine::ToggleGroup>();
    if (!group) group = &row.AddComponent<engine::ToggleGroup>();
    group->SetAllowSwitchOff(false);
    for (std::size_t i = 0; i < row.ChildCount(); ++i)
        if (auto* toggle = row.Child(i)->GetComponent<engine::Toggle>()) toggle->SetGroup(group);
    return *group;
}

engine::ToggleGroup& SegmentedControl(engine::Node& parent, std::string name, const std::vector<Segment>& segments,
                                      ButtonStyle style, float spacing) {
    engine::Node& row = Row(parent, std::move(name), Box{spacing, {}, engine::TextAlignment::MiddleLeft});
    for (const Segment& segment : segments) {
        engine::Toggle& toggle = ToggleButton(row, segment.Name, segment.Caption, style);
        // Segments share the row's width evenly when the row is given more than they ask.
        ExpandWidth(toggle.GetNode());
    }
    return OneChoice(row);
}

engine::Node& Card(engine::Node& parent, std::string name, engine::Color surface, float spacing) {
    engine::Node& card = Column(parent, std::move(name),
                                Box{spacing, {Size::CardPadding, Size::CardPadding, Size::CardPadding, Size::CardPadding}});
    // The image sits on the column's own node and not on a child, so it follows the size the
    // content gives the card and takes no place in the stack.
    auto& image = card.AddComponent<engine::Image>();
    image.SetColor(surface);
    image.SetCornerRadius(Size::CardRadius);
    return card;
}

engine::Node& EmptyState(engine::Node& parent, std::string name, const char* icon, std::string text, engine::Color color) {
    // As a full rect it covers the parent's area without taking a place among rows laid out there;
    // MakeBox then makes it a column for its own two children.
    engine::Node& area = FullRect(parent, std::move(name));
    MakeBox(area, true, Box{Gap::Small, {Gap::Huge, Gap::Huge, Gap::Huge, Gap::Huge}, engine::TextAlignment::MiddleCenter});
    engine::Node& glyph = area.AddChild(IconName);
    Fixed(glyph, 48, 48);
    Icon(glyph, "Glyph", icon, 48, color);
    engine::Text& line = Label(area, CaptionName, std::move(text),
                               TextStyle{FontSize::Body, color, engine::TextAlignment::MiddleCenter, false,
                                         engine::TextOverflow::Wrap});
    // Fills the width between the paddings, so a long text wraps there and a short one is centred
    // across it.
    ExpandWidth(line.GetNode());
    return area;
}

engine::Node& TopBar(engine::Node& parent, std::string title, std::function<void()> onBack) {
    engine::Node& bar = EdgeBar(parent, "Top", Size::TopBar, Light::Surface);
    // The title keeps clear of the back button on both sides, so it stays centred.
    engine::Text& titleText = Caption(bar, "Title", std::move(title),
                                      TextStyle{FontSize::Title, Light::PrimaryText, engine::TextAlignment::MiddleCenter, true});
    // Replaces the zero margins that Caption set. A bar 375 units wide leaves 375 - 56 - 56 = 263
    // for the title, and a longer one ends in an ellipsis.
    titleText.GetNode().StretchToParent(56, 0, 56, 0);
    // An empty function means no back button; the title keeps the same margins either way.
    if (onBack) {
        // EdgeBar gives the bar no layout group, so anchors alone place this child and it needs no
        // ignore flag.
        engine::Node& back = bar.AddChild("Back");
        back.SetAnchors({0, 0.5f}, {0, 0.5f});
        back.SetPivot({0, 0.5f});
        back.SetPosition({Gap::Tiny, 0});
        back.SetSize({Size::TouchTarget, Size::TouchTarget});
        back.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
        back.AddComponent<engine::Button>().OnClick.AddListener(std::move(onBack));
        Icon(back, IconName, Icons::ArrowBack, FontSize::Icon, Light::PrimaryText);
    }
    engine::Node& line = bar.AddChild("Divider");
    line.SetAnchors({0, 1}, {1, 1});
    // With the pivot on the bottom edge the line extends upwards, covering the bar's last unit, 47
    // to 48, and adding no height.
    line.SetPivot({0.5f, 1});
    line.SetSize({0, 1});
    line.AddComponent<engine::Image>().SetColor(Light::Divider);
    return bar;
}

}  // namespace ui
