#pragma once
// The layout of the home screen "Home", built with the kit beside its controller: the category bar
// at the top ("最热", "最新"), the card list with its header row, pull to refresh, the loading
// overlay and the empty state, and the hidden templates of the card, the short-video strip and its
// item. A tab screen: the tab bar of "Layout" is drawn over its foot and the list's last rows
// scroll out from under it.

namespace engine {
class Scene;
}

namespace catalogue {

class HomeScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace catalogue
