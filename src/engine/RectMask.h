#pragma once
// Clips the drawing and the hit testing of the node's descendants to the node's rect (a scroll
// view's viewport carries one).

#include "engine/Component.h"

namespace engine {

class RectMask : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::RectMask;
    using KindFamily = RectMask;
    RectMask() { AddKind(KindBit); }
    std::string TypeName() const override { return "RectMask"; }
};

}  // namespace engine
