/*
 * Builds a transparent text button with a small rounded bar pinned at its bottom edge, left unlit
 * until a screen marks the category as chosen.
 */
#include "catalogue/CategoryButton.h"

#include "catalogue/CatalogueNames.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "ui/Kit.h"
#include "ui/Pinned.h"

namespace catalogue {

engine::Button& CategoryButton::Make(engine::Node& parent, std::string name, std::string caption, bool large) {
    ui::ButtonStyle style;
    style.Background = engine::Color::Clear();
    style.CaptionColor = ui::Light::PrimaryText;
    style.FontSize = large ? ui::FontSize::Title : ui::FontSize::Body;
    style.Radius = 0;
    engine::Button& button = ui::TextButton(parent, std::move(name), std::move(caption), style);
    engine::Node& node = button.GetNode();
    if (large)
        if (engine::Node* text = node.Find(ui::CaptionName)) text->Get<engine::Text>().SetBold(true);
    engine::Node& mark = ui::Pinned(node.AddChild(CatalogueNames::CategoryImage), {0.5f, 1}, {0.5f, 1}, {0, -ui::Gap::Tiny},
                                    {large ? 24.0f : 16.0f, 3});
    auto& image = mark.AddComponent<engine::Image>();
    engine::Color color = ui::Light::Accent;
    // Hidden by opacity, not by deactivating the node: HomeController::SetActiveCategory writes
    // only the alpha, so the accent colour has to be in place already.
    color.a = 0;
    image.SetColor(color);
    // Half the bar's height of 3, which makes its ends fully round.
    image.SetCornerRadius(1.5f);
    // Keeps the mark from taking clicks meant for the button.
    image.SetRaycastTarget(false);
    return button;
}

}  // namespace catalogue
