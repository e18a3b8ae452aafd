#include "shell/LayoutController.h"

#include "engine/App.h"
#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "service/Store.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/FrontRule.h"
#include "shell/MySceneManager.h"

namespace shell {

std::string LayoutController::ScreenOfTab(const std::string& tab) {
    if (tab == "Home") return "Home";
    if (tab == "Category") return "Search";
    if (tab == "Workout") return "SelectVideo";
    if (tab == "MessageIcon") return "Message";
    if (tab == "Profile") return "Profile";
    return {};
}

void LayoutController::Awake() {
    FrontRule::Install(*GetApp());
}

void LayoutController::Start() {
    MySceneManager::LastScene.clear();
    MySceneManager::LoadingPanel = LoadingPanel;
    TabClick("Home");
}

engine::Node* LayoutController::FindTabs() const {
    engine::Scene* scene = GetNode().GetScene();
    if (!scene) return nullptr;
    for (const auto& root : scene->RootNodes()) {
        if (root->Name() == "Tabs") return root.get();
        if (engine::Node* tabs = root->FindDescendant("Tabs")) return tabs;
    }
    return nullptr;
}

void LayoutController::TabClick(const std::string& name) {
    if (engine::Node* tabs = FindTabs()) {
        for (engine::Button* button : tabs->GetComponentsInChildren<engine::Button>(true)) {
            engine::Node& node = button->GetNode();
            const bool chosen = node.Name() == name;
            if (engine::Node* active = node.Find("Active")) active->SetActive(chosen);
            if (engine::Node* inactive = node.Find("Inactive")) inactive->SetActive(!chosen);
            if (auto* label = node.GetComponentInChildren<engine::Text>(true)) label->SetColor(chosen ? Selected : Normal);
        }
    }
    const std::string screen = ScreenOfTab(name);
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
    engine::Weak<LayoutController> self(this);
    service::AppTaskRunner::Run(service::WebRequestHelper::Get<bool>(
        url,
        [self](bool hasNew) {
            if (LayoutController* controller = self.Get()) controller->UpdateMessageFlagToStatus(hasNew);
        },
        nullptr));
}

void LayoutController::PlayClickSound() {
    ClickSound::Play();
}

}  // namespace shell
