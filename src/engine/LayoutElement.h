#pragma once
// Tells a layout group how big this node wants to be: minimum, preferred and flexible (share of
// the space left over) width and height. A negative value means "not set". IgnoreLayout takes
// the node out of its parent's layout altogether.

#include "engine/Component.h"

namespace engine {

class LayoutElement : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::LayoutElement;
    using KindFamily = LayoutElement;
    LayoutElement() { AddKind(KindBit); }
    float MinWidth() const { return _minWidth; }
    float MinHeight() const { return _minHeight; }
    float PreferredWidth() const { return _preferredWidth; }
    float PreferredHeight() const { return _preferredHeight; }
    float FlexibleWidth() const { return _flexibleWidth; }
    float FlexibleHeight() const { return _flexibleHeight; }
    bool IgnoreLayout() const { return _ignoreLayout; }
    void SetMinWidth(float v) { _minWidth = v; }
    void SetMinHeight(float v) { _minHeight = v; }
    void SetPreferredWidth(float v) { _preferredWidth = v; }
    void SetPreferredHeight(float v) { _preferredHeight = v; }
    void SetPreferredSize(float width, float height) { _preferredWidth = width; _preferredHeight = height; }
    void SetFlexibleWidth(float v) { _flexibleWidth = v; }
    void SetFlexibleHeight(float v) { _flexibleHeight = v; }
    void SetIgnoreLayout(bool ignore) { _ignoreLayout = ignore; }
    std::string TypeName() const override { return "LayoutElement"; }

private:
    float _minWidth = -1, _minHeight = -1;
    float _preferredWidth = -1, _preferredHeight = -1;
    float _flexibleWidth = -1, _flexibleHeight = -1;
    bool _ignoreLayout = false;
};

}  // namespace engine
