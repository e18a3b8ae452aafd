#pragma once
// A text element: UTF-8 content drawn in the node's rect with a size in units, a colour and an
// alignment. Long text wraps (or is cut with an ellipsis) so it never leaves its rect. IconFont
// draws the content with the icon font (each character an icon glyph) instead of the text font.

#include <string>

#include "engine/Graphic.h"

namespace engine {

enum class TextAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

enum class TextOverflow { Wrap, Ellipsis, Overflow };

class Text : public Graphic {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::Text;
    using KindFamily = Text;
    // Text does not catch pointers unless asked (SetRaycastTarget(true)), so labels let taps
    // through to the element they sit on.
    Text() {
        AddKind(KindBit);
        SetRaycastTarget(false);
    }
    explicit Text(std::string content, float fontSize = 14) : _content(std::move(content)), _fontSize(fontSize) {
        AddKind(KindBit);
        SetRaycastTarget(false);
    }

    const std::string& Content() const { return _content; }
    void SetContent(std::string content) { _content = std::move(content); }
    float FontSize() const { return _fontSize; }
    void SetFontSize(float size) { _fontSize = size > 0 ? size : 1; }
    TextAlignment Alignment() const { return _alignment; }
    void SetAlignment(TextAlignment alignment) { _alignment = alignment; }
    TextOverflow Overflow() const { return _overflow; }
    void SetOverflow(TextOverflow overflow) { _overflow = overflow; }
    bool Bold() const { return _bold; }
    void SetBold(bool bold) { _bold = bold; }
    bool IconFont() const { return _iconFont; }
    void SetIconFont(bool icon) { _iconFont = icon; }
    // Multiplier of the font's line height.
    float LineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float spacing) { _lineSpacing = spacing > 0 ? spacing : 1; }
    // Room kept clear inside the rect on the left and right (each) and at the top and bottom
    // (each), so a text drawn on its own surface, such as a chat bubble, does not touch its edges.
    // The layout counts it in the text's preferred size.
    float MarginX() const { return _marginX; }
    float MarginY() const { return _marginY; }
    void SetMargins(float horizontal, float vertical) {
        _marginX = horizontal > 0 ? horizontal : 0;
        _marginY = vertical > 0 ? vertical : 0;
    }

    std::string TypeName() const override { return "Text"; }

private:
    std::string _content;
    float _fontSize = 14;
    TextAlignment _alignment = TextAlignment::MiddleLeft;
    TextOverflow _overflow = TextOverflow::Wrap;
    bool _bold = false;
    bool _iconFont = false;
    float _lineSpacing = 1;
    float _marginX = 0;
    float _marginY = 0;
};

}  // namespace engine
