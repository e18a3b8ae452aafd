#pragma once
// The layout of the start page "Index": the plan card, the scrolling row of further cards that
// ends in a placeholder, the level switch "LevelTab" and the level cards, the card template, and
// the three onboarding pages (hidden: nothing starts the pager).

namespace engine {
class Scene;
}

namespace shell {

class IndexScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace shell
