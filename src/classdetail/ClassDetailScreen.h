#pragma once
// The layout of the detail page "ClassDetails": under a top bar, a scrolling column with the
// cover (its length over its corner), the title, subtitle and description, the like, favourite
// and my-list buttons, the creator's row with the subscribe button, the comment box, the comment
// heading and list; a bar at the foot with the start button.

namespace engine {
class Scene;
}

namespace classdetail {

class ClassDetailScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace classdetail
