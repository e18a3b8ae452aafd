#pragma once
// The app's settings: every address, credential, path and switch that is not a user's choice.
// Sources, later wins: built-in defaults (pointing at the local companion service), a settings
// file (~/.config/stepback/settings.json or an explicit one), STEPBACK_<NAME> environment
// variables, command-line `--set name=value`, and finally values set at run time (the ports the
// in-process service really got). A bad value or an unknown name is an error that names it.
//
//   auto settings = service::Settings::Load(argc, argv, service::Settings::ProcessEnvironment());
//   if (!settings) { std::fprintf(stderr, "%s\n", settings.Error().c_str()); return 2; }
//
// Port 0 for api_port or signal_port means "pick a free port when the local service starts"; the
// app then records the port it got with SetActualPort. Empty address settings are derived from
// the others (see the accessors), so changing service_host moves them all.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "service/Result.h"
#include "service/SettingDefinition.h"

namespace service {

using Environment = std::map<std::string, std::string, std::less<>>;

// What the command line says about settings, for callers that parse their own arguments.
struct SettingsSources {
    // Empty: the default settings file, when it exists.
    std::string SettingsFile;
    // --set name=value pairs, in command-line order.
    std::vector<std::pair<std::string, std::string>> Sets;
    Environment Env;
};

class Settings {
public:
    static const std::vector<SettingDefinition>& BuiltinDefinitions();
    static Environment ProcessEnvironment();
    // $XDG_CONFIG_HOME/stepback/settings.json, else $HOME/.config/stepback/settings.json, else "".
    static std::string DefaultSettingsFile(const Environment& env);

    static Result<Settings> Load(const SettingsSources& sources,
                                 std::vector<SettingDefinition> extraDefinitions = {});
    // Takes `--settings FILE`, `--settings=FILE`, `--set name=value` and `--set=name=value` from
    // argv (argv[0] is the program) and leaves every other argument in RemainingArguments().
    static Result<Settings> Load(int argc, const char* const* argv, const Environment& env,
                                 std::vector<SettingDefinition> extraDefinitions = {});
    // Only the built-in defaults (and `extraDefinitions`'), with `env` for home-relative paths.
    static Settings Defaults(const Environment& env = {},
                             std::vector<SettingDefinition> extraDefinitions = {});

    bool Has(std::string_view name) const;
    // The stored value of a defined setting ("" for derived ones not set); asserts the name.
    const std::string& Get(std::string_view name) const;
    int GetInt(std::string_view name) const;
    SettingSource SourceOf(std::string_view name) const;
    // Checks and stores a value; the error names the setting and says what it takes.
    Result<void> Set(std::string_view name, std::string_view value,
                     SettingSource source = SettingSource::Runtime);
    // Records the port the local service really listens on ("api_port" or "signal_port").
    void SetActualPort(std::string_view name, int port);

    const std::vector<std::string>& RemainingArguments() const { return _remaining; }
    // The settings file that was read, or "" when none was.
    const std::string& SettingsFileRead() const { return _fileRead; }

    // One line per setting: name, value (secrets masked), where it came from, and for derived
    // addresses the address in effect.
    std::string FormatForPrint() const;

    // Effective values.
    std::string ServiceHost() const { return Get("service_host"); }
    int ApiPort() const { return GetInt("api_port"); }
    int SignalPort() const { return GetInt("signal_port"); }
    bool LocalService() const { return Get("local_service") == "on"; }
    // "https://" + service host, + ":" + API port unless it is 443.
    std::string ApiOrigin() const;
    std::string PairingHost() const;
    int PairingPort() const;
    std::string QrGeneratorUrl() const;
    std::string LinkParserUrl() const;
    // The whole upload address, "https://" + upload host + "/Upload".
    std::string UploadUrl() const;
    // Ends with "/".
    std::string SampleFilesUrl() const;
    std::string SampleVideoUrl() const;
    std::string SampleCoverUrl() const;
    std::string SampleMusicUrl() const;
    // Empty: no such server in the peer connection configuration.
    std::string StunHost() const { return Get("stun_host"); }
    std::string TurnHost() const { return Get("turn_host"); }
    std::string TurnUser() const { return Get("turn_user"); }
    std::string TurnCredential() const { return Get("turn_credential"); }
    // Six digits; a random code made at load when the setting is empty.
    std::string PairingCode() const;
    // data_dir, else $XDG_DATA_HOME/stepback, else ~/.local/share/stepback.
    std::string DataDirectory() const;
    // Empty: trust the local service's own certificate authority.
    std::string CaFile() const { return Get("ca_file"); }
    engine::LogLevel LogLevel() const;
    // "auto", "synthetic" or a camera device name.
    std::string Camera() const { return Get("camera"); }
    // Camera device names to be treated as rear-facing (comma-separated in the setting).
    std::vector<std::string> RearCameras() const;
    // recordings_dir as set; empty means the recorders' default, the XDG videos folder + "/Stepback"
    // (platform::RecordingFolder::Resolve holds that rule).
    std::string RecordingsDirectory() const;
    int DelayMemoryBudgetMb() const { return GetInt("delay_memory_budget_mb"); }
    int DelayReplayWindowSeconds() const { return GetInt("delay_replay_window_s"); }
    bool StoragePermissionGranted() const { return Get("storage_permission") == "grant"; }
    // Extra local addresses offered to WebRTC peers (comma-separated in the setting), for the
    // app and `stepback camera` alike.
    std::vector<std::string> WebRtcLocalAddresses() const;
    // The address the in-process service listens on, for both its listeners, as the listener
    // wants it (an IPv6 address without brackets).
    std::string LocalServiceBind() const;
    // The TURN relay of the in-process service: its addresses (comma-separated in the setting),
    // its shared secret and the lifetime of the credentials it hands out. No addresses: no relay.
    std::vector<std::string> LocalServiceTurnUrls() const;
    std::string LocalServiceTurnSecret() const { return Get("local_service_turn_secret"); }
    int LocalServiceTurnLifetime() const { return GetInt("local_service_turn_lifetime"); }
    // The folder of sample media made once that the in-process service takes its own from.
    std::string SampleMediaCache() const { return Get("sample_media_cache"); }

private:
    struct Entry {
        SettingDefinition Definition;
        std::string Value;
        SettingSource Source = SettingSource::Default;
    };

    Settings() = default;
    static Settings WithDefinitions(std::vector<SettingDefinition> extra, const Environment& env);
    const Entry* Find(std::string_view name) const;
    Entry* Find(std::string_view name);
    Result<void> ReadFile(const std::string& path, bool mustExist);

    std::vector<Entry> _entries;
    std::string _home;
    std::string _xdgDataHome;
    std::string _generatedPairingCode;
    std::string _fileRead;
    std::vector<std::string> _remaining;
};

std::string_view SettingSourceName(SettingSource source);

}  // namespace service
