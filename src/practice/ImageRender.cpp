/*
 * Sizes, turns and flips picture nodes. The node's current rotation decides which bound limits its
 * width and which axis a flip uses, so Rotate turns first and fits afterwards.
 */
#include "practice/ImageRender.h"

#include "engine/Image.h"
#include "engine/Node.h"

namespace practice {

float ImageRender::Screen::width = ImageRender::Screen::defaultWidth;
float ImageRender::Screen::height = ImageRender::Screen::defaultHeight;

bool ImageRender::IsUpright(const engine::Node& image) {
    const float rotation = image.Rotation();
    return rotation == 0.0f || rotation == 180.0f;
}

void ImageRender::ResizeByTextureSize(engine::Node& image, std::optional<engine::Vec2> size) {
    const auto* picture = image.GetComponent<engine::Image>();
    if (!picture || !picture->GetTexture()) return;
    const float tw = static_cast<float>(picture->GetTexture()->Width());
    const float th = static_cast<float>(picture->GetTexture()->Height());
    if (tw <= 0 || th <= 0) return;
    const engine::Vec2 bounds = size ? *size : Screen::Size();
    const float a = IsUpright(image) ? bounds.x : bounds.y;
    const float b = IsUpright(image) ? bounds.y : bounds.x;
    // The side that exceeds its bound by the larger factor sets the scale. A 1920x1080 texture in
    // 375x812 becomes about 375x211 upright; turned by 90 degrees the bounds swap and it becomes
    // about 667x375.
    const float scale = tw / a > th / b ? a / tw : b / th;
    image.SetSize({tw * scale, th * scale});
}

void ImageRender::Rotate(engine::Node& image, float angle) {
    image.SetRotation(image.Rotation() + angle);
    ResizeByTextureSize(image);
}

void ImageRender::Mirror(engine::Node& image) {
    const engine::Vec2 scale = image.Scale();
    if (IsUpright(image)) {
        image.SetScale({scale.x == 1.0f ? -1.0f : 1.0f, 1.0f});
    } else {
        image.SetScale({1.0f, scale.y == 1.0f ? -1.0f : 1.0f});
    }
}

}  // namespace practice
