/*
 * Hands each message to the app's one ToastOverlay, which Install creates on the first call and
 * finds again later.
 */
#include "shell/Toast.h"

#include "engine/App.h"
#include "engine/Log.h"
#include "shell/ToastOverlay.h"

namespace shell {

void Toast::Message(const std::string& message) {
    engine::App* app = engine::App::TryCurrent();
    if (!app) {
        engine::Log::Error("no app window to show a toast in:" + message);
        return;
    }
    ToastOverlay::Install(*app).Enqueue(message, ToastOverlay::LongSeconds);
}

}  // namespace shell
