#pragma once
// The layout of the category browser "Search", built with the kit beside its controller: the top
// bar, the bar of the first categories with the button that opens the panel of all categories, the
// card list with its header, pull to refresh, the loading overlay and the empty state, the panel
// "CategorySelectPanel" (hidden until asked for), and the hidden templates of the two category
// buttons and the card. A tab screen: the tab bar of "Layout" is drawn over its foot.

namespace engine {
class Scene;
}

namespace catalogue {

class SearchScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace catalogue
