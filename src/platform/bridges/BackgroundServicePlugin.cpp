/*
 * Counts and logs requests to start the service; nothing is launched on the desktop.
 */
#include "platform/bridges/BackgroundServicePlugin.h"

#include "engine/Log.h"

namespace platform {

void BackgroundServicePlugin::StartService() {
    ++_starts;
    engine::Log::Warning("com.example.plugin.MyPlugin.startService called (no background service on the desktop)");
}

}  // namespace platform
