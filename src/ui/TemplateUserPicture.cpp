#include "ui/TemplateUserPicture.h"

#include <memory>
#include <utility>

#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Texture.h"
#include "engine/Weak.h"
#include "service/web/WebRequestHelper.h"
#include "ui/Containers.h"
#include "ui/Controls.h"
#include "ui/Theme.h"

namespace ui {

namespace {

// The placeholder disc: the divider grey, a shade darker than the surfaces it sits on.
constexpr engine::Color PlaceholderDisc = Light::Divider;

}  // namespace

engine::Node& TemplateUserPicture(engine::Node& parent, std::string name, float size) {
    engine::Node& node = parent.AddChild(std::move(name));
    Fixed(node, size, size);
    auto& disc = node.AddComponent<engine::Image>();
    disc.SetColor(PlaceholderDisc);
    disc.SetCornerRadius(size / 2);
    disc.SetRaycastTarget(false);
    Icon(node, IconName, Icons::Person, size * 0.6f, Light::SecondaryText);
    // The picture itself: clear until a texture arrives; a corner radius of half its size draws
    // it as a circle.
    engine::Node& picture = FullRect(node, TemplateUserPictureImageName);
    auto& image = picture.AddComponent<engine::Image>();
    image.SetColor(engine::Color::Clear());
    image.SetCornerRadius(size / 2);
    image.SetRaycastTarget(false);
    return node;
}

void ShowTemplateUserPicture(engine::Node& picture, const std::string& url) {
    if (url.empty()) return;
    engine::Node* child = picture.Find(TemplateUserPictureImageName);
    if (!child) return;
    engine::Weak<engine::Node> icon = picture.Find(IconName);
    engine::Weak<engine::Image> image = &child->Get<engine::Image>();
    picture.RunTask(service::WebRequestHelper::GetTextureFromUrl(
        url, engine::Weak<engine::Object>(image.Get()), [image, icon](std::shared_ptr<engine::Texture> texture) {
            engine::Image* target = image.Get();
            if (!target || !texture) return;
            // The whole picture, as it came.
            target->SetTexture(std::move(texture));
            target->SetUvRect({0, 0, 1, 1});
            target->SetColor(engine::Color::White());
            if (engine::Node* glyph = icon.Get()) glyph->SetActive(false);
        }));
}

}  // namespace ui
