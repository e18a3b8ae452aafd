#pragma once
// Base of the visible elements (Image, Text): a colour and whether the element catches pointers.
// Only nodes with a raycast-target graphic can be hit by the event system.

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Graphic : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::Graphic;
    using KindFamily = Graphic;
    Graphic() { AddKind(KindBit); }
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    float Alpha() const { return _color.a; }
    void SetAlpha(float alpha) { _color.a = alpha; }
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool target) { _raycastTarget = target; }

private:
    Color _color = Color::White();
    bool _raycastTarget = true;
};

}  // namespace engine
