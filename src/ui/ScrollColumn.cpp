#include "ui/ScrollColumn.h"

#include <utility>

#include "engine/ContentSizeFitter.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/ScrollView.h"

namespace ui {

engine::Node& ScrollColumn(engine::Node& parent, std::string name, std::string contentName, Box box) {
    engine::Node& viewport = parent.AddChild(std::move(name));
    // A clear picture takes the drags that start between rows or below the last one.
    viewport.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
    viewport.AddComponent<engine::RectMask>();
    // Asks for nothing, so a short list leaves its room to the viewport's siblings' sizing flags.
    auto& element = viewport.AddComponent<engine::LayoutElement>();
    element.SetMinWidth(0);
    element.SetMinHeight(0);
    element.SetPreferredSize(0, 0);

    engine::Node& content = viewport.AddChild(std::move(contentName));
    // Across the viewport's width, hanging from its top edge, as tall as the rows ask.
    content.SetAnchors({0, 0}, {1, 0});
    content.SetPivot({0.5f, 0});
    content.SetPosition({0, 0});
    content.SetSize({0, 0});
    MakeBox(content, true, box);
    auto& fitter = content.AddComponent<engine::ContentSizeFitter>();
    fitter.SetHorizontalFit(engine::FitMode::Unconstrained);
    fitter.SetVerticalFit(engine::FitMode::PreferredSize);

    auto& scroll = viewport.AddComponent<engine::ScrollView>();
    scroll.SetContent(&content);
    scroll.SetViewport(&viewport);
    scroll.SetHorizontal(false);
    scroll.SetVertical(true);
    scroll.SetMovementType(engine::ScrollMovement::Clamped);
    return content;
}

}  // namespace ui
