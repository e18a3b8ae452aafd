#include "app/NetworkWiring.h"

#include <string>
#include <utility>

#include "engine/Log.h"
#include "engine/Node.h"
#include "platform/http/SoupHttp.h"
#include "service/Settings.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/CacheStore.h"
#include "service/web/WebRequestHelper.h"
#include "shell/FrameTaskManager.h"
#include "shell/LayoutController.h"
#include "shell/Toast.h"
#include "shell/UICongtroller.h"

namespace app {

std::unique_ptr<platform::Http> NetworkWiring::Connect(const service::Settings& settings) {
    platform::SoupHttpOptions options;
    // The frame loop pumps the global default context, which is where libsoup runs.
    options.Context = nullptr;
    options.CaFile = settings.CaFile();
    auto made = platform::SoupHttp::Create(std::move(options));
    if (!made) {
        engine::Log::Error("The HTTP client could not be made: " + made.Error());
        return nullptr;
    }
    std::unique_ptr<platform::Http> http = std::move(made.Value());
    service::WebRequestHelper::SetHttp(http.get());

    service::AppTaskRunner::SetRunner([](engine::Task task) {
        shell::FrameTaskManager::Instance().GetNode().RunTask(std::move(task));
    });
    service::CacheStore::SetToast([](const std::string& message) { shell::Toast::Message(message); });

    // The markers' request has no error callback: a failed request leaves the markers as they are.
    shell::LayoutController::SetHasNewMessageRequest(
        [](const std::string& url, std::function<void(bool)> onAnswer) {
            service::AppTaskRunner::Run(
                service::WebRequestHelper::Get<bool>(url, std::move(onAnswer), nullptr));
        });
    // The cards check themselves that they still exist when the picture arrives.
    shell::UICongtroller::SetTextureLoader(
        [](const std::string& url, std::function<void(std::shared_ptr<engine::Texture>)> onLoaded) {
            service::AppTaskRunner::Run(
                service::WebRequestHelper::GetTextureFromUrl(url, {}, std::move(onLoaded)));
        });
    return http;
}

void NetworkWiring::Disconnect() {
    shell::LayoutController::SetHasNewMessageRequest(nullptr);
    shell::UICongtroller::SetTextureLoader(nullptr);
    service::CacheStore::SetToast(nullptr);
    service::AppTaskRunner::SetRunner(nullptr);
    service::WebRequestHelper::SetHttp(nullptr);
}

}  // namespace app
