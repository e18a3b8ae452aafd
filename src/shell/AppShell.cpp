/*
 * Prepares the app for its first screen: declares the sign-in settings, then feeds settings and
 * start options to the store, the platform bridges and the screen registry. Start reads its values
 * through the services it is given, so their Settings must be set first. The sign-in bridge gets
 * its page from SignInAddress, and the screen name returned is the one RegisterScreens hands back.
 */
#include "shell/AppShell.h"

#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Log.h"
#include "platform/bridges/GalleryPicker.h"
#include "platform/bridges/ScreenRotation.h"
#include "platform/bridges/SignInActivity.h"
#include "platform/bridges/StoragePermission.h"
#include "service/AppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "shell/ScreenRegistry.h"

namespace shell {

std::vector<service::SettingDefinition> AppShell::SettingDefinitions() {
    service::SettingDefinition url;
    url.Name = "signin_url";
    url.Kind = service::SettingKind::Url;
    url.Help = "the service's sign-in page; empty: the API address + /signin/authorize";
    service::SettingDefinition passphrase;
    passphrase.Name = "signin_passphrase";
    passphrase.Kind = service::SettingKind::Text;
    passphrase.Secret = true;
    passphrase.Help = "pass phrase used by --signin NAME (at least 8 characters, as the service wants of a new name)";
    service::SettingDefinition timeout;
    timeout.Name = "signin_timeout_s";
    timeout.Kind = service::SettingKind::Integer;
    timeout.Default = "300";
    timeout.AllowEmpty = false;
    timeout.Min = 1;
    timeout.Max = 3600;
    timeout.Help = "seconds the sign-in screen waits for the browser's answer before it gives up";
    return {url, passphrase, timeout};
}

// An absent or empty signin_url falls through to the API origin, so the sign-in page follows the
// API address unless it is overridden.
std::string AppShell::SignInAddress(const service::Settings& settings) {
    if (settings.Has("signin_url") && !settings.Get("signin_url").empty()) return settings.Get("signin_url");
    return settings.ApiOrigin() + "/signin/authorize";
}

std::string AppShell::Start(engine::App& app, const service::AppServices& services, const Options& options) {
    ENGINE_ASSERT(services.Settings, "AppShell::Start: set the AppServices' Settings before starting the shell");
    const service::Settings& settings = *services.Settings;
    // A store that was configured before this call keeps its configuration.
    if (!service::Store::IsConfigured()) service::Store::Configure(settings);

    platform::ScreenRotation::SetDisplay(services.Display);
    platform::ScreenRotation::SetPortrait();
    platform::StoragePermission::SetGranted(settings.StoragePermissionGranted());
    // When Has reports no such setting, the timeout comes from the bridge's constant rather than
    // from the definition's default.
    platform::SignInActivity::Configure(SignInAddress(settings), settings.Has("signin_timeout_s")
                                                                     ? settings.GetInt("signin_timeout_s")
                                                                     : platform::LoopbackSignIn::DefaultTimeoutSeconds);
    if (!options.Pick.empty()) platform::GalleryPicker::SetNextPick(options.Pick);
    if (!options.SignInName.empty()) {
        const std::string passphrase = settings.Has("signin_passphrase") ? settings.Get("signin_passphrase") : "";
        // The service refuses shorter pass phrases for new names, so a shorter one would only fail later.
        if (passphrase.size() < 8) {
            // A pass phrase of seven characters, or an absent one, ends up here, while eight pass.
            // Only the automatic sign-in is skipped; start-up goes on.
            engine::Log::Error("--signin needs the signin_passphrase setting (at least 8 characters); "
                               "sign-ins will open the browser instead");
        } else {
            // A CaFile given in the options wins over the one from the settings.
            platform::SignInActivity::SetAutoSignIn(options.SignInName, passphrase,
                                                   options.CaFile.empty() ? settings.CaFile() : options.CaFile);
        }
    }

    const std::string start = ScreenRegistry::RegisterScreens(app.Scenes());
    std::string clickPath = service::Store::Data().PathOf("click.wav");
    // A failure to prepare the data directory is only logged; the app objects are still installed
    // with the click path.
    if (auto root = service::Store::Data().Ensure(); !root) {
        engine::Log::Error("Click sound: " + root.Error());
    }
    ScreenRegistry::InstallAppObjects(app, clickPath);
    return start;
}

}  // namespace shell
