#pragma once
// The layouts of the two alert screens, "Alert" (first-run tip) and "NewUserAlert" (greeting of a
// new account): a dimmed page with a card holding a title, the message and the two buttons stacked
// under it, the one that goes on first.

namespace engine {
class Scene;
}

namespace shell {

class AlertScreens {
public:
    static void BuildAlert(engine::Scene& scene);
    static void BuildNewUserAlert(engine::Scene& scene);
};

}  // namespace shell
