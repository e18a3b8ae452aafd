#pragma once
// What the renderer draws, in order: top-level canvases of the live scenes sorted by draw order
// (then scene load order, then root order), and within a canvas the active nodes in tree order
// (a parent before its children, children in sibling order), each visible element with its
// transform to display pixels, its clip rectangle and its accumulated group alpha. Elements wholly
// outside their clip rectangle or the display are left out.

#include <array>
#include <vector>

#include "engine/Math.h"

namespace engine {

class App;
class Blossom;
class Canvas;
class Image;
class LineRenderer;
class Node;
class Text;

struct DrawItem {
    enum class Kind { Image, Text, Line, Blossom };
    Kind kind = Kind::Image;
    const Node* node = nullptr;
    const Image* image = nullptr;        // Kind::Image
    const Text* text = nullptr;          // Kind::Text
    const LineRenderer* line = nullptr;  // Kind::Line
    const Blossom* blossom = nullptr;    // Kind::Blossom
    Affine2D transform;       // the node's own units (origin at pivot) -> display pixels
    Rect localRect;           // the node's rect in its own units
    std::array<Vec2, 4> quad; // localRect's corners in display pixels: TL, TR, BR, BL
    bool clipped = false;     // when set, draw only inside clip
    Rect clip;                // display pixels
    float alpha = 1;          // product of the CanvasGroup alphas above (the colour's own alpha apart)
    float unitsToPixels = 1;  // the canvas scale factor, for choosing font raster sizes
    int canvasIndex = 0;      // position of the item's canvas in draw order
};

class DrawList {
public:
    // Fills `out` (cleared first) with everything to draw this frame.
    static void Build(const App& app, std::vector<DrawItem>& out);
    // The top-level canvases of the live scenes in draw order (active ones only).
    static std::vector<const Canvas*> CanvasesInDrawOrder(const App& app);
};

}  // namespace engine
