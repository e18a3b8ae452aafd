#pragma once
// Resizes its node to its content's preferred size along the chosen axes (a scroll list's content
// grows with its rows). Applied by the layout pass after the node's own layout group computed it.

#include "engine/Component.h"

namespace engine {

enum class FitMode { Unconstrained, MinSize, PreferredSize };

class ContentSizeFitter : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::ContentSizeFitter;
    using KindFamily = ContentSizeFitter;
    ContentSizeFitter() { AddKind(KindBit); }
    FitMode HorizontalFit() const { return _horizontal; }
    FitMode VerticalFit() const { return _vertical; }
    void SetHorizontalFit(FitMode mode) { _horizontal = mode; }
    void SetVerticalFit(FitMode mode) { _vertical = mode; }
    std::string TypeName() const override { return "ContentSizeFitter"; }

private:
    FitMode _horizontal = FitMode::Unconstrained;
    FitMode _vertical = FitMode::PreferredSize;
};

}  // namespace engine
