#pragma once
// A picture element: draws its texture's UV rectangle over the node's rect, tinted by the colour;
// without a texture it draws a plain rectangle of the colour. Sliced images keep a border of
// texture pixels unstretched (scaled by the pixels-per-unit multiplier); filled images draw only a
// fraction of their width (loading bars). CornerRadius rounds the corners (a radius of half the
// shorter side makes a disc or a pill).

#include <memory>

#include "engine/Graphic.h"
#include "engine/Math.h"
#include "engine/Texture.h"

namespace engine {

enum class ImageType { Simple, Sliced, Filled };

// Left, top, right and bottom widths in texture pixels.
struct Border {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Border&) const = default;
};

class Image : public Graphic {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::Image;
    using KindFamily = Image;
    Image() { AddKind(KindBit); }
    const std::shared_ptr<Texture>& GetTexture() const { return _texture; }
    void SetTexture(std::shared_ptr<Texture> texture) { _texture = std::move(texture); }

    // The part of the texture shown, normalised: (x, y, width, height), (0,0) the texture's
    // top-left; (0,0,1,1) shows all of it.
    Rect UvRect() const { return _uvRect; }
    void SetUvRect(Rect uv) { _uvRect = uv; }

    ImageType Type() const { return _type; }
    void SetType(ImageType type) { _type = type; }
    Border SliceBorder() const { return _border; }
    void SetSliceBorder(Border border) { _border = border; }
    float PixelsPerUnitMultiplier() const { return _pixelsPerUnitMultiplier; }
    void SetPixelsPerUnitMultiplier(float multiplier) { _pixelsPerUnitMultiplier = multiplier > 0 ? multiplier : 1; }
    // Filled images: the shown fraction of the width, from the left, 0..1.
    float FillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount);
    // Draw the texture at its aspect ratio, centred in the rect.
    bool PreserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool preserve) { _preserveAspect = preserve; }
    float CornerRadius() const { return _cornerRadius; }
    void SetCornerRadius(float radius) { _cornerRadius = radius > 0 ? radius : 0; }

    // The texture's size in units (pixels / multiplier); (0,0) without a texture.
    Vec2 NativeSize() const;
    // Sets the node's size to the texture's native size.
    void SetNativeSize();

    std::string TypeName() const override { return "Image"; }

private:
    std::shared_ptr<Texture> _texture;
    Rect _uvRect{0, 0, 1, 1};
    ImageType _type = ImageType::Simple;
    Border _border;
    float _pixelsPerUnitMultiplier = 1;
    float _fillAmount = 1;
    bool _preserveAspect = false;
    float _cornerRadius = 0;
};

}  // namespace engine
