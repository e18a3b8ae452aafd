/*
 * Divides the display's shorter side by the reference's, falling back to 1 when either is zero or
 * negative.
 */
#include "engine/CanvasScaler.h"

#include <algorithm>

namespace engine {

float CanvasScaler::ScaleFactorFor(Vec2 displayPixels) const {
    const float referenceShort = std::min(_reference.x, _reference.y);
    const float displayShort = std::min(displayPixels.x, displayPixels.y);
    if (referenceShort <= 0 || displayShort <= 0) return 1;
    return displayShort / referenceShort;
}

}  // namespace engine
