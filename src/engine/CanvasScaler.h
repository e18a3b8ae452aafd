#pragma once
// Maps a canvas's reference units to display pixels. The scale is chosen so that the shorter
// side of the reference resolution covers the shorter side of the display: with the reference
// (375, 812) a 1080 x 2340 portrait display gets 2.88 pixels per unit, and the same in landscape.
// Without a scaler a canvas uses one unit per pixel.

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class CanvasScaler : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::CanvasScaler;
    using KindFamily = CanvasScaler;
    CanvasScaler() { AddKind(KindBit); }
    Vec2 ReferenceResolution() const { return _reference; }
    void SetReferenceResolution(Vec2 reference) { _reference = reference; }
    // Display pixels per unit for a display of this size.
    float ScaleFactorFor(Vec2 displayPixels) const;
    std::string TypeName() const override { return "CanvasScaler"; }

private:
    Vec2 _reference{375, 812};
};

}  // namespace engine
