/*
 * Builds a slider on a given node, which becomes the translucent track; its two children, fill and
 * handle, are handed to the slider component at the end.
 */
#include "ui/TimelineSlider.h"

#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Slider.h"

namespace ui {

engine::Slider& TimelineSlider(engine::Node& node, float thickness, engine::Color fill) {
    node.AddComponent<engine::Image>().SetColor(engine::Color::Rgb(255, 255, 255, 0.2f));
    auto& slider = node.AddComponent<engine::Slider>();
    engine::Node& filled = node.AddChild("Fill");
    // Starts with no width at the track's left edge, spanning its full height.
    filled.SetAnchors({0, 0}, {0, 1});
    filled.SetSize({0, 0});
    auto& fillImage = filled.AddComponent<engine::Image>();
    fillImage.SetColor(fill);
    fillImage.SetRaycastTarget(false);
    // The handle is a little thicker than the track, so it stays visible at either end.
    engine::Node& knob = node.AddChild("Handle");
    knob.SetAnchors({0, 0.5f}, {0, 0.5f});
    knob.SetSize({thickness + 4, thickness + 4});
    auto& knobImage = knob.AddComponent<engine::Image>();
    knobImage.SetColor(fill);
    // Half the side rounds the square into a circle: thickness 4 gives an 8-unit handle with
    // radius 4.
    knobImage.SetCornerRadius((thickness + 4) / 2);
    knobImage.SetRaycastTarget(false);
    slider.SetFillRect(&filled);
    slider.SetHandleRect(&knob);
    return slider;
}

}  // namespace ui
