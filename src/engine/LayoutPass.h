#pragma once
// The frame's layout step: top-level canvases are sized to the display in units (their scaler's
// scale factor), then layout groups place their children from preferred sizes, top down, and
// content size fitters size their nodes. Also answers "how big would this node like to be".

#include "engine/Math.h"

namespace engine {

class App;
class Node;

class LayoutPass {
public:
    // Lays out every live scene of the app.
    static void Run(App& app);
    // Lays out one subtree now (its layout groups and fitters, top down).
    static void RebuildSubtree(Node& node);
    // The node's preferred size: its LayoutElement, else its layout group's content, else its
    // text's measured size, else its current size.
    static Vec2 PreferredSize(const Node& node);
    static Vec2 MinSize(const Node& node);
    static Vec2 FlexibleSize(const Node& node);
    // The scale factor the app uses for a top-level canvas node.
    static float CanvasScale(const App& app, const Node& canvasNode);
};

}  // namespace engine
