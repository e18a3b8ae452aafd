/*
 * Connect makes the libsoup HTTP client from the settings and puts it in the services object with
 * a task runner and a toast callback; Disconnect clears the same three. The caller owns the client
 * while the services hold a raw pointer to it, so Disconnect has to run before the client is
 * destroyed.
 */
#include "app/NetworkWiring.h"

#include <string>
#include <utility>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "platform/http/SoupHttp.h"
#include "service/AppServices.h"
#include "service/Settings.h"
#include "shell/FrameTaskManager.h"
#include "shell/Toast.h"

namespace app {

std::unique_ptr<platform::Http> NetworkWiring::Connect(service::AppServices& services) {
    ENGINE_ASSERT(services.Settings, "NetworkWiring::Connect: set the AppServices' Settings first");
    platform::SoupHttpOptions options;
    // The frame loop pumps the global default context, which is where libsoup runs.
    options.Context = nullptr;
    // Read once, here: a ca_file the local service sets must already be in the settings.
    options.CaFile = services.Settings->CaFile();
    auto made = platform::SoupHttp::Create(std::move(options));
    if (!made) {
        engine::Log::Error("The HTTP client could not be made: " + made.Error());
        return nullptr;
    }
    std::unique_ptr<platform::Http> http = std::move(made.Value());
    services.Http = http.get();
    services.RunTask = [](engine::Task task) {
        shell::FrameTaskManager::Instance().GetNode().RunTask(std::move(task));
    };
    services.Toast = [](const std::string& message) { shell::Toast::Message(message); };
    return http;
}

void NetworkWiring::Disconnect(service::AppServices& services) {
    services.Toast = nullptr;
    services.RunTask = nullptr;
    services.Http = nullptr;
}

}  // namespace app
