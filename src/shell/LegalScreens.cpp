/*
 * Builds both legal pages with one shared function that differs only in screen name, title and
 * body text. The screen name matters beyond the layout, since the page closes itself by that name.
 */
#include "shell/LegalScreens.h"

#include <string>

#include "engine/Bind.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "shell/CloseSceneController.h"
#include "shell/ScreenNames.h"
#include "shell/ShellTexts.h"
#include "ui/Kit.h"

namespace shell {
namespace {

void Build(engine::Scene& scene, const std::string& screen, const char* title, const char* body) {
    engine::Node& canvas = ui::ScreenCanvas(scene);
    auto& closer = canvas.AddComponent<CloseSceneController>();
    // The back key and the bar's button are given the same name, so both ways out close this
    // screen. It has to be the name the screen is registered under.
    closer.CloseOnBackKey(screen);
    engine::Node& page = ui::Panel(canvas, "Page", ui::Light::Background);
    // The top padding is the bar's height plus one large gap, so the text begins a gap below the
    // bar instead of under it.
    ui::MakeBox(page, true, ui::Box{0, {ui::Gap::Large, ui::Gap::Large, ui::Size::TopBar + ui::Gap::Large, ui::Gap::Large}});
    ui::TopBar(page, title, engine::Bind(&closer, &CloseSceneController::CloseScene, screen));
    engine::Text& text = ui::Label(page, "Body", body, {ui::FontSize::Body, ui::Light::PrimaryText,
                                                        engine::TextAlignment::UpperLeft, false, engine::TextOverflow::Wrap});
    text.SetLineSpacing(1.3f);
    ui::ExpandBoth(text.GetNode());
}

}  // namespace

void LegalScreens::BuildUserAgreement(engine::Scene& scene) {
    Build(scene, std::string(ScreenNames::UserAgreement), Texts::UserAgreementTitle, Texts::UserAgreement);
}

void LegalScreens::BuildPrivacyPolicy(engine::Scene& scene) {
    Build(scene, std::string(ScreenNames::PrivacyPolicy), Texts::PrivacyPolicyTitle, Texts::PrivacyPolicy);
}

}  // namespace shell
