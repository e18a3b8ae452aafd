#include "shell/LegalScreens.h"

#include <string>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/CloseSceneController.h"
#include "shell/ShellTexts.h"
#include "shell/Ui.h"

namespace shell {
namespace {

void Build(engine::Scene& scene, const std::string& screen, const char* title, const char* body) {
    engine::Node& canvas = Ui::ScreenCanvas(scene);
    auto& closer = canvas.AddComponent<CloseSceneController>();
    closer.CloseOnBackKey(screen);
    engine::Weak<CloseSceneController> weak(&closer);
    engine::Node& page = Ui::Panel(canvas, "Page", Style::Background);
    Ui::TopBar(page, title, [weak, screen]() {
        if (CloseSceneController* c = weak.Get()) c->CloseScene(screen);
    });
    engine::Node& text = Ui::Label(page, "Body", body, 14, Style::PrimaryText, engine::TextAlignment::UpperLeft);
    text.StretchToParent(16, Style::TopBarHeight + 16, 16, 16);
    text.Get<engine::Text>().SetLineSpacing(1.3f);
}

}  // namespace

void LegalScreens::BuildUserAgreement(engine::Scene& scene) {
    Build(scene, "yhxy", Texts::UserAgreementTitle, Texts::UserAgreement);
}

void LegalScreens::BuildPrivacyPolicy(engine::Scene& scene) {
    Build(scene, "yszc", Texts::PrivacyPolicyTitle, Texts::PrivacyPolicy);
}

}  // namespace shell
