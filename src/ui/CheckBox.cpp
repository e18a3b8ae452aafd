#include "ui/CheckBox.h"

#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Toggle.h"
#include "ui/Containers.h"
#include "ui/Controls.h"

namespace ui {
namespace {

// The square is drawn smaller than the target a finger needs, centred in it; the empty one is a
// grey frame round white, the ticked one filled.
constexpr float kSquare = 20;
constexpr float kInset = (Size::TouchTarget - kSquare) / 2;
// Material Design "check".
constexpr const char* kCheckGlyph = "\uE5CA";

}  // namespace

engine::Toggle& CheckBox(engine::Node& parent, std::string name, engine::Color color) {
    engine::Node& node = parent.AddChild(std::move(name));
    Fixed(node, Size::TouchTarget, Size::TouchTarget);
    // Clear, but it takes the taps on the whole target and not only on the square.
    node.AddComponent<engine::Image>().SetColor(engine::Color(0, 0, 0, 0));
    auto& toggle = node.AddComponent<engine::Toggle>();

    engine::Node& box = FullRect(node, "Box", kInset, kInset, kInset, kInset);
    box.AddComponent<engine::Image>().SetColor(Light::Divider);
    box.Get<engine::Image>().SetCornerRadius(4);
    box.Get<engine::Image>().SetRaycastTarget(false);
    engine::Node& inner = FullRect(box, "Inner", 2, 2, 2, 2);
    inner.AddComponent<engine::Image>().SetColor(Light::Surface);
    inner.Get<engine::Image>().SetCornerRadius(3);
    inner.Get<engine::Image>().SetRaycastTarget(false);

    engine::Node& check = FullRect(node, "Checkmark", kInset, kInset, kInset, kInset);
    check.AddComponent<engine::Image>().SetColor(color);
    check.Get<engine::Image>().SetCornerRadius(4);
    check.Get<engine::Image>().SetRaycastTarget(false);
    Icon(check, IconName, kCheckGlyph, 16, engine::Color::White());
    toggle.SetCheckGraphic(&check);
    toggle.SetIsOnWithoutNotify(false);
    return toggle;
}

}  // namespace ui
