#include "ui/Badge.h"

#include <utility>

#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"

namespace ui {

engine::Node& Badge(engine::Node& parent, std::string name, engine::Color color, float iconTop, float diameter) {
    engine::Node& dot = parent.AddChild(std::move(name));
    // Pinned to the top centre of the parent, its centre just past the glyph's top-right corner.
    dot.SetAnchor({0.5f, 0});
    dot.SetPivot({0.5f, 0.5f});
    dot.SetPosition({FontSize::Icon / 2 + diameter / 4, iconTop + diameter / 2});
    dot.SetSize({diameter, diameter});
    dot.AddComponent<engine::LayoutElement>().SetIgnoreLayout(true);
    auto& image = dot.AddComponent<engine::Image>();
    image.SetColor(color);
    image.SetCornerRadius(diameter / 2);
    image.SetRaycastTarget(false);
    return dot;
}

}  // namespace ui
