/*
 * Queues a message on the running app's toast overlay, or writes it to the error log when there is
 * no app.
 */
#include "shell/AndroidPlugin.h"

#include "engine/App.h"
#include "engine/Log.h"
#include "shell/ToastOverlay.h"

namespace shell {

void AndroidPlugin::ShowToast(const std::string& message) {
    engine::App* app = engine::App::TryCurrent();
    if (!app) {
        engine::Log::Error("no app window to show a short toast in:" + message);
        return;
    }
    ToastOverlay::Install(*app).Enqueue(message, ToastOverlay::ShortSeconds);
}

}  // namespace shell
