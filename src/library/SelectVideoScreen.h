#pragma once
// Builds the "SelectVideo" tab screen: the page buttons, the add, music and link-import buttons,
// the two grid columns in a scrolling list, the empty state, and the hidden parts (the grid item's
// template, the loading panel, the one-time hint and the folder selector), with the
// SelectVideoController and the shared add flow on its "Canvas".

namespace engine {
class Scene;
}

namespace library {

class SelectVideoScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace library
