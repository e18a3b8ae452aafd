/*
 * Bounds the fill fraction and derives unit sizes from the texture.
 */
#include "engine/Image.h"

#include <algorithm>

#include "engine/Node.h"

namespace engine {

void Image::SetFillAmount(float amount) { _fillAmount = std::clamp(amount, 0.0f, 1.0f); }

Vec2 Image::NativeSize() const {
    if (!_texture) return {};
    // A 200-pixel width at multiplier 2 gives 100 units; the setter keeps the divisor above 0.
    return {_texture->Width() / _pixelsPerUnitMultiplier, _texture->Height() / _pixelsPerUnitMultiplier};
}

void Image::SetNativeSize() {
    if (!_texture || !HasNode()) return;
    const Vec2 size = NativeSize();
    GetNode().SetWidth(size.x);
    GetNode().SetHeight(size.y);
}

}  // namespace engine
