#pragma once
// The layout of the base screen "Layout": the "Main Camera" object with the LayoutController, and
// a canvas with the tab bar "Tabs" at the bottom (five tabs, each with a label, an "Active" and an
// "Inactive" icon), the new-message dot on the messages tab, and the loading overlay.

namespace engine {
class Scene;
}

namespace shell {

class LayoutScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace shell
