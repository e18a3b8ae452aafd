/*
 * Turns a tab's name into two effects: the looks of the tab bar change at once, and the screen
 * behind the tab is brought up by a task that this object runs. Start relies on the layout having
 * filled in TabLooks and LoadingPanel, and hands the overlay to MySceneManager before it asks for
 * the first switch. The message markers follow a separate path, in which the service's answer
 * arrives later as a callback that sets every marker alike.
 */
#include "shell/LayoutController.h"

#include "engine/App.h"
#include "engine/Bind.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "service/Store.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/FrontRule.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenNames.h"

namespace shell {

// Tab names and screen names are separate sets: "Workout" leads to "SelectVideo" and "Category" to
// "Search", so neither can stand in for the other.
std::string LayoutController::ScreenOfTab(const std::string& tab) {
    if (tab == "Home") return std::string(ScreenNames::Home);
    if (tab == "Category") return std::string(ScreenNames::Search);
    if (tab == "Workout") return std::string(ScreenNames::SelectVideo);
    if (tab == "MessageIcon") return std::string(ScreenNames::Message);
    if (tab == "Profile") return std::string(ScreenNames::Profile);
    return {};
}

void LayoutController::Awake() {
    FrontRule::Install(*GetApp());
}

void LayoutController::Start() {
    // LastScene is static and outlives this object. A name left from before would make the first
    // switch look for a previous canvas to lower.
    MySceneManager::LastScene.clear();
    MySceneManager::LoadingPanel = LoadingPanel;
    TabClick("Home");
}

void LayoutController::TabClick(const std::string& name) {
    for (const TabLook& tab : TabLooks) {
        const bool chosen = tab.Name == name;
        if (engine::Node* active = tab.Active.Get()) active->SetActive(chosen);
        if (engine::Node* inactive = tab.Inactive.Get()) inactive->SetActive(!chosen);
        if (engine::Text* label = tab.Label.Get()) label->SetColor(chosen ? Selected : Normal);
    }
    const std::string screen = ScreenOfTab(name);
    // A name that is no tab has by now put all tabs into their unchosen look, but starts no
    // switch.
    if (screen.empty()) return;
    RunTask(MySceneManager::LoadSceneAsync(screen, engine::LoadSceneMode::Additive));
}

void LayoutController::UpdateMessageFlagToStatus(bool isShow) {
    for (const auto& flag : MessageFlags) {
        if (engine::Node* node = flag.Get()) node->SetActive(isShow);
    }
}

void LayoutController::UpdateMessageFlagStatus() {
    std::shared_ptr<service::User> user = service::Store::GetUser();
    if (!user) return;
    const std::string url = service::Store::ApiServiceUrl() + "/api/workout/users/" + user->Id.value_or("") +
                            "/has-new-message";
    if (!service::WebRequestHelper::GetHttp()) {
        engine::Log::Warning("New-message markers: no HTTP client is installed, not asking " + url);
        return;
    }
    // On the app-wide runner, as before the screen existed to own it; the answer checks that the
    // screen is still there. A failed request has no error callback: the markers stay as they are.
    service::AppTaskRunner::Run(service::WebRequestHelper::Get<bool>(
        url, engine::Bind(this, &LayoutController::UpdateMessageFlagToStatus), nullptr));
}

void LayoutController::PlayClickSound() {
    ClickSound::Play();
}

}  // namespace shell
