#pragma once
// Marks a top-level UI tree. Canvases draw in ascending DrawOrder; equal orders draw in scene load
// order (later loaded on top; the DontDestroyOnLoad survivors count as loaded first), then in root
// order. The layout pass sizes a top-level canvas's node
// to the whole display in units (see CanvasScaler). A Canvas below another canvas is an ordinary
// part of that canvas.

#include "engine/Component.h"

namespace engine {

class Canvas : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::Canvas;
    using KindFamily = Canvas;
    Canvas() { AddKind(KindBit); }
    int DrawOrder() const { return _drawOrder; }
    void SetDrawOrder(int order) { _drawOrder = order; }
    // Display pixels per unit, as set by the layout pass.
    float ScaleFactor() const { return _scaleFactor; }
    void SetScaleFactor(float factor) { _scaleFactor = factor; }
    std::string TypeName() const override { return "Canvas"; }

private:
    int _drawOrder = 0;
    float _scaleFactor = 1;
};

}  // namespace engine
