#include "practice/options/OptionSelectController.h"

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Text.h"

namespace practice {

engine::Node& OptionSelectController::MakeRowTemplate(engine::Node& parent, const std::string& name, engine::Vec2 size,
                                                      float fontSize) {
    engine::Node& row = parent.AddChild(name);
    row.SetSize(size);
    // Lists lay their rows out with a layout group, which sizes a row by its preferred size.
    row.AddComponent<engine::LayoutElement>().SetPreferredSize(size.x, size.y);
    row.AddComponent<engine::Image>().SetColor(OptionRowColors::NormalBackground);
    row.AddComponent<engine::Button>();
    engine::Node& label = row.AddChild("Text");
    label.StretchToParent();
    auto& text = label.AddComponent<engine::Text>("", fontSize);
    text.SetAlignment(engine::TextAlignment::MiddleCenter);
    text.SetColor(OptionRowColors::NormalText);
    row.SetActive(false);
    return row;
}

}  // namespace practice
