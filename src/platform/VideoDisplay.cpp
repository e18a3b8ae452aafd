/*
 * Shows a video texture in a child node "Picture", scaled to the display's own rectangle.
 * SetSource and Awake both end in Redraw, which asks Place for the size and the texture part to
 * show and writes them to the child's Image. Place works from its arguments alone, so it can be
 * reasoned about without a node.
 */
#include "platform/VideoDisplay.h"

#include "engine/Image.h"
#include "engine/Node.h"

namespace platform {

// May come before the node exists: the texture is kept and Awake draws it. Null clears the
// picture.
void VideoDisplay::SetSource(std::shared_ptr<engine::Texture> texture) {
    _texture = std::move(texture);
    if (HasNode()) Redraw();
}

engine::Vec2 VideoDisplay::VideoSize() const {
    if (!_texture) return {};
    return {static_cast<float>(_texture->Width()), static_cast<float>(_texture->Height())};
}

VideoDisplay::Placement VideoDisplay::Place(VideoScaleMode mode, engine::Rect window, engine::Vec2 container, engine::Vec2 video) {
    Placement placement;
    placement.Size = container;
    // Without a usable size the scales below would divide by zero, so the window is passed on
    // unchanged.
    if (video.x <= 0 || video.y <= 0 || container.x <= 0 || container.y <= 0) {
        placement.Uv = window;
        return placement;
    }
    // The part of the picture the window is relative to: all of it, or the centred crop that
    // covers the container.
    engine::Rect base{0, 0, 1, 1};
    const float scaleX = container.x / video.x;
    const float scaleY = container.y / video.y;
    switch (mode) {
        case VideoScaleMode::StretchToFill:
            break;
        case VideoScaleMode::ScaleToFit: {
            // The smaller scale keeps the whole picture inside: 1920x1080 in 960x960 gives
            // min(0.5, 0.89) = 0.5, so 960x540.
            const float scale = scaleX < scaleY ? scaleX : scaleY;
            placement.Size = {video.x * scale, video.y * scale};
            break;
        }
        case VideoScaleMode::ScaleAndCrop: {
            // The larger scale covers the container and the overhang is cut in texture space: for
            // the same sizes 0.89 leaves visibleW 0.5625 and visibleH 1, so base.x is 0.21875.
            const float scale = scaleX > scaleY ? scaleX : scaleY;
            const float visibleW = container.x / (video.x * scale);
            const float visibleH = container.y / (video.y * scale);
            base = {(1 - visibleW) * 0.5f, (1 - visibleH) * 0.5f, visibleW, visibleH};
            break;
        }
    }
    // The window counts in fractions of base: x 0.5 in that crop becomes 0.21875 + 0.5 * 0.5625 =
    // 0.5.
    placement.Uv = {base.x + window.x * base.width, base.y + window.y * base.height, window.width * base.width,
                    window.height * base.height};
    return placement;
}

engine::Image* VideoDisplay::Picture() const {
    if (!HasNode()) return nullptr;
    engine::Node* picture = GetNode().Find("Picture");
    return picture ? picture->GetComponent<engine::Image>() : nullptr;
}

void VideoDisplay::Awake() {
    engine::Node& node = GetNode();
    engine::Node* picture = node.Find("Picture");
    if (!picture) {
        picture = &node.AddChild("Picture");
        // First among the siblings, so other children are drawn over the picture.
        picture->SetAsFirstSibling();
    }
    if (!picture->GetComponent<engine::Image>()) picture->AddComponent<engine::Image>();
    // Centred, so a fitted picture leaves equal bars on both sides.
    picture->SetAnchor({0.5f, 0.5f});
    picture->SetPivot({0.5f, 0.5f});
    picture->SetPosition({0, 0});
    Redraw();
}

void VideoDisplay::Redraw() {
    if (!HasNode()) return;
    engine::Node* pictureNode = GetNode().Find("Picture");
    if (!pictureNode) return;
    auto* image = pictureNode->GetComponent<engine::Image>();
    if (!image) return;
    const engine::Vec2 video = VideoSize();
    const bool hasPicture = video.x > 0 && video.y > 0;
    // Media without a picture (or before the first one) shows nothing rather than a white block.
    if (image->Enabled() != hasPicture) image->SetEnabled(hasPicture);
    if (image->GetTexture() != _texture) image->SetTexture(_texture);
    const Placement placement = Place(_mode, _window, GetNode().RectSize(), video);
    // Values are written only when they differ, so a repeated Redraw changes nothing.
    if (image->UvRect() != placement.Uv) image->SetUvRect(placement.Uv);
    if (pictureNode->Size() != placement.Size) pictureNode->SetSize(placement.Size);
}

}  // namespace platform
