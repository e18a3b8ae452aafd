#pragma once
// The layout of the creator page "UserPage": under a top bar, a scrolling column with the
// creator's header (round picture, name, four counts, the subscribe and message buttons) and
// their video cards two to a row; a loading overlay over the column until the page arrives; and
// the private-message panel over everything, hidden until asked for.

namespace engine {
class Scene;
}

namespace classdetail {

class UserPageScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace classdetail
