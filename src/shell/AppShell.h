#pragma once
// Everything the app's start needs from the shell, in one call for main(): the Store configured
// from the settings, every screen registered, the click sound, toast overlay and task runner in
// place, the bridges set up (orientation on the display, storage permission answer, sign-in page
// address, scripted gallery pick and sign-in), and the name of the first screen.
//
//   auto settings = service::Settings::Load(sources, shell::AppShell::SettingDefinitions());
//   service::AppServices services;   // the app's one object, with its Settings and Display set
//   services.Settings = &settings.Value();
//   app::Application application(options, services, [&](engine::App& app, const app::PlatformServices&) {
//       return shell::AppShell::Start(app, services, {options.Pick, options.SignIn, caFile});
//   });

#include <string>
#include <vector>

#include "service/SettingDefinition.h"

namespace engine {
class App;
}
namespace service {
class Settings;
struct AppServices;
}

namespace shell {

class AppShell {
public:
    struct Options {
        // `--pick FILE`: the next gallery pick answers FILE.
        std::string Pick;
        // `--signin NAME`: sign-ins complete the service's page as NAME.
        std::string SignInName;
        // The CA certificate to trust for the service during an automatic sign-in; empty: the
        // ca_file setting.
        std::string CaFile;
    };

    // The shell's own settings: "signin_url" (the service's sign-in page; empty: the API origin +
    // "/signin/authorize"), "signin_passphrase" (secret; the pass phrase of --signin) and
    // "signin_timeout_s" (how long a sign-in waits for the browser, 300 s unless set).
    static std::vector<service::SettingDefinition> SettingDefinitions();
    static std::string SignInAddress(const service::Settings& settings);

    // Returns the first screen ("Layout"). `services` carries the settings (required) and the
    // display the screens turn (null: none). Other folders' screens registered after this call
    // replace the shell's placeholders.
    static std::string Start(engine::App& app, const service::AppServices& services, const Options& options);
};

}  // namespace shell
