#pragma once
// Places the active children of its node in a column (IsVertical, the default) or a row, chosen
// at run time. Children are sized from their LayoutElement (or their own layout group's preferred
// size, or their current size) when ChildControl is set for that axis; ChildForceExpand makes
// them share the free space. Padding insets the area; Spacing goes between children;
// ChildAlignment places the whole run when it does not fill the area. The app lays out every
// frame; RebuildImmediately does it at once for this node's subtree.

#include "engine/Component.h"
#include "engine/Text.h"

namespace engine {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Padding&) const = default;
};

class HVLayoutGroup : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::LayoutGroup;
    using KindFamily = HVLayoutGroup;
    HVLayoutGroup() { AddKind(KindBit); }
    bool IsVertical() const { return _isVertical; }
    void SetIsVertical(bool vertical) { _isVertical = vertical; }
    float Spacing() const { return _spacing; }
    void SetSpacing(float spacing) { _spacing = spacing; }
    Padding GetPadding() const { return _padding; }
    void SetPadding(Padding padding) { _padding = padding; }
    void SetPadding(float all) { _padding = {all, all, all, all}; }
    TextAlignment ChildAlignment() const { return _alignment; }
    void SetChildAlignment(TextAlignment alignment) { _alignment = alignment; }

    bool ChildControlWidth() const { return _controlWidth; }
    bool ChildControlHeight() const { return _controlHeight; }
    void SetChildControlWidth(bool control) { _controlWidth = control; }
    void SetChildControlHeight(bool control) { _controlHeight = control; }
    bool ChildForceExpandWidth() const { return _expandWidth; }
    bool ChildForceExpandHeight() const { return _expandHeight; }
    void SetChildForceExpandWidth(bool expand) { _expandWidth = expand; }
    void SetChildForceExpandHeight(bool expand) { _expandHeight = expand; }

    // Lays out this node's subtree now.
    void RebuildImmediately();
    std::string TypeName() const override { return "HVLayoutGroup"; }

private:
    bool _isVertical = true;
    float _spacing = 0;
    Padding _padding;
    TextAlignment _alignment = TextAlignment::UpperLeft;
    bool _controlWidth = true;
    bool _controlHeight = true;
    bool _expandWidth = true;
    bool _expandHeight = true;
};

}  // namespace engine
