#include "ui/ScrollList.h"

#include <utility>

#include "engine/ContentSizeFitter.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectMask.h"
#include "engine/ScrollView.h"

namespace ui {

ScrollList ScrollList::Make(engine::Node& parent, std::string name, std::string contentName, Axis axis, Box box,
                            bool clip) {
    const bool vertical = axis == Vertical;
    engine::Node& viewport = parent.AddChild(std::move(name));
    // A clear surface, so a drag that starts between the children still moves the list.
    viewport.AddComponent<engine::Image>().SetColor(engine::Color::Clear());
    // A scroll view clips its viewport unless the viewport brings its own mask; a switched-off
    // one keeps the content drawn (and tappable) past the viewport's edges.
    viewport.AddComponent<engine::RectMask>().SetEnabled(clip);

    engine::Node& content = viewport.AddChild(std::move(contentName));
    // Pinned to the viewport's top-left corner and stretched across; the fitter gives it its
    // length along the scrolling axis, and the scroll view moves it from there.
    content.SetAnchors({0, 0}, vertical ? engine::Vec2{1, 0} : engine::Vec2{0, 1});
    content.SetPivot({0, 0});
    content.SetPosition({0, 0});
    content.SetSize({0, 0});
    MakeBox(content, vertical, box);
    auto& fitter = content.AddComponent<engine::ContentSizeFitter>();
    fitter.SetHorizontalFit(vertical ? engine::FitMode::Unconstrained : engine::FitMode::PreferredSize);
    fitter.SetVerticalFit(vertical ? engine::FitMode::PreferredSize : engine::FitMode::Unconstrained);

    auto& scroll = viewport.AddComponent<engine::ScrollView>();
    scroll.SetContent(&content);
    scroll.SetViewport(&viewport);
    scroll.SetHorizontal(!vertical);
    scroll.SetVertical(vertical);
    return ScrollList{viewport, content, scroll};
}

}  // namespace ui
