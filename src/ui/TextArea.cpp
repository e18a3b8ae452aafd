/*
 * Builds two kinds of text entry from the same parts: a rounded background node, a caption for the
 * typed text, a caption for the placeholder, and an input field that is given both. The captions
 * come first because the field needs them to exist when it is wired. Callers get the field back
 * and reach its node through it.
 */
#include "ui/TextArea.h"

#include <utility>

#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "ui/Containers.h"
#include "ui/Controls.h"
#include "ui/Theme.h"

namespace ui {

// Sets no size on the node, unlike TextField, so the caller has to give it one.
engine::InputField& TextArea(engine::Node& parent, std::string name, std::string placeholder, int characterLimit) {
    engine::Node& area = parent.AddChild(std::move(name));
    auto& background = area.AddComponent<engine::Image>();
    background.SetColor(Light::Surface);
    background.SetCornerRadius(Size::CornerRadius);

    const TextStyle look{FontSize::Body, Light::PrimaryText, engine::TextAlignment::UpperLeft, false,
                         engine::TextOverflow::Wrap};
    engine::Text& shown = Caption(area, CaptionName, "", look);
    shown.GetNode().StretchToParent(Gap::Medium, Gap::Medium, Gap::Medium, Gap::Medium);
    shown.SetRaycastTarget(false);
    // A copy that differs in colour alone, so the hint wraps and lines up just as the typed text
    // will.
    TextStyle greyed = look;
    greyed.Color = Light::SecondaryText;
    engine::Text& hint = Caption(area, "Placeholder", std::move(placeholder), greyed);
    hint.GetNode().StretchToParent(Gap::Medium, Gap::Medium, Gap::Medium, Gap::Medium);
    // Neither caption takes taps, which leaves them to the background behind.
    hint.SetRaycastTarget(false);

    auto& field = area.AddComponent<engine::InputField>();
    field.SetLineType(engine::InputLineType::MultiLine);
    field.SetCharacterLimit(characterLimit);
    field.SetTextComponent(&shown);
    field.SetPlaceholder(&hint.GetNode());
    return field;
}

engine::InputField& TextField(engine::Node& parent, std::string name, std::string placeholder, int characterLimit,
                              engine::Color surface) {
    engine::Node& input = parent.AddChild(std::move(name));
    ExpandWidth(input);
    // Only the height is fixed here; the width comes from ExpandWidth above.
    Fixed(input, -1, Size::TouchTarget);
    auto& background = input.AddComponent<engine::Image>();
    background.SetColor(surface);
    background.SetCornerRadius(Size::CornerRadius);
    engine::Text& shown = Caption(input, CaptionName, "", {FontSize::Body, Light::PrimaryText});
    // Inset at the sides only: 12 units above and below as well would leave 20 of the 44.
    shown.GetNode().StretchToParent(Gap::Medium, 0, Gap::Medium, 0);
    engine::Text& hint = Caption(input, "Placeholder", std::move(placeholder), {FontSize::Body, Light::SecondaryText});
    hint.GetNode().StretchToParent(Gap::Medium, 0, Gap::Medium, 0);
    auto& field = input.AddComponent<engine::InputField>();
    field.SetTextComponent(&shown);
    field.SetPlaceholder(&hint.GetNode());
    field.SetCharacterLimit(characterLimit);
    return field;
}

}  // namespace ui
