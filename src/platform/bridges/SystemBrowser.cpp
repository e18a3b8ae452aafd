/*
 * Hands the address to the desktop's default handler and falls back to xdg-open when that fails;
 * true means a launch was started, not that a page opened.
 */
#include "platform/bridges/SystemBrowser.h"

#include <gio/gio.h>

#include "engine/Log.h"

namespace platform {

bool SystemBrowser::Open(const std::string& url) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return true;
    const std::string reason = error ? error->message : "unknown error";
    // Also resets the pointer to null, which g_spawn_async needs to report its own error.
    g_clear_error(&error);
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) return true;
    engine::Log::Error("Cannot open the browser: " + reason + "; xdg-open: " + (error ? error->message : "failed"));
    g_clear_error(&error);
    return false;
}

}  // namespace platform
