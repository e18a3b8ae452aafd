#pragma once
// The two legal text pages: "yhxy" (user agreement) and "yszc" (privacy policy), each a page with
// a top bar whose close button closes it by name.

namespace engine {
class Scene;
}

namespace shell {

class LegalScreens {
public:
    static void BuildUserAgreement(engine::Scene& scene);
    static void BuildPrivacyPolicy(engine::Scene& scene);
};

}  // namespace shell
