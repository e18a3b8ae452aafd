#pragma once
// Every scene the app can open, registered by name, and the one it opens first. The demo scene is
// always registered (scripts and tests use it); the app's own screens join it here as they come.

#include <string>

#include "app/Application.h"

namespace app {

// Registers the scenes and returns the name of the first one.
std::string RegisterScreens(engine::App& app, const PlatformServices& services);

}  // namespace app
