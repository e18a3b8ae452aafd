#pragma once
// The layout of the profile tab "Profile": under the title bar a scrolling column with the user's
// round picture, name and sign-in button, then cards of rows for the personal lists, the feedback
// form and the legal pages, and the account's own rows (sign-out, deletion, data reset), with the
// app's version at the foot; and the confirmation the deletion asks for, over everything.

namespace engine {
class Scene;
}

namespace account {

class ProfileScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace account
