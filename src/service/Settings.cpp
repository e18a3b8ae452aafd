/*
 * Holds the app's settings as entries of definition, text value and source, and works out from
 * them the values the app reads. Load starts with the defaults, then applies the settings file,
 * the STEPBACK_ environment variables and the --set arguments in that order. Each of these values
 * goes through Set, which finds the entry, validates the text and stores it. Many settings may be
 * left empty or 0; the derived getters then build the value from other settings at each call, so
 * they follow a later Set or SetActualPort.
 */
#include "service/Settings.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>

#include "engine/Assert.h"
#include "service/JsonDocument.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace service {
namespace {

// The base of the other builders. AllowEmpty stays true and Min and Max stay 0, so an Integer
// setting made with it must get its range afterwards, or only 0 would pass Validate.
SettingDefinition Def(std::string name, SettingKind kind, std::string value, std::string help) {
    SettingDefinition d;
    d.Name = std::move(name);
    d.Kind = kind;
    d.Default = std::move(value);
    d.Help = std::move(help);
    return d;
}

SettingDefinition Required(SettingDefinition d) {
    d.AllowEmpty = false;
    return d;
}

SettingDefinition Secret(SettingDefinition d) {
    d.Secret = true;
    return d;
}

// Choices and default must be written in lower case: Validate lowers the given value before
// comparing, and a default is stored without passing Validate.
SettingDefinition Choice(std::string name, std::string value, std::vector<std::string> choices,
                         std::string help) {
    SettingDefinition d = Def(std::move(name), SettingKind::Choice, std::move(value), std::move(help));
    d.Choices = std::move(choices);
    d.AllowEmpty = false;
    return d;
}

// 0 is within the range because it has a meaning of its own, such as "pick a free port" or "use
// the signal port".
SettingDefinition Port(std::string name, std::string value, std::string help) {
    SettingDefinition d = Def(std::move(name), SettingKind::Port, std::move(value), std::move(help));
    d.AllowEmpty = false;
    d.Min = 0;
    d.Max = 65535;
    return d;
}

// The order here is also the order of the lines in FormatForPrint. Defaults skip Validate and home
// expansion, so each must already be in its stored form: in range, in lower case for a choice, and
// without a leading "~/".
std::vector<SettingDefinition> MakeBuiltins() {
    std::vector<SettingDefinition> d;
    d.push_back(Required(Def("service_host", SettingKind::Host, "127.0.0.1",
                             "host of the app's service (API, signalling, pairing)")));
    d.push_back(Port("api_port", "0",
                     "port of the service's API listener; 443 in a real deployment; 0 picks a free "
                     "port when the local service starts"));
    d.push_back(Port("signal_port", "8080",
                     "port of the signalling, client list and pairing listener; 0 picks a free port "
                     "when the local service starts"));
    d.push_back(Def("pairing_host", SettingKind::Host, "",
                    "host of the pairing page in the QR code; empty: the service host"));
    d.push_back(Port("pairing_port", "0", "port of the pairing page; 0: the signal port"));
    d.push_back(Def("qr_generator_url", SettingKind::Url, "",
                    "base address of the QR-code image generator; empty: the service's API address"));
    d.push_back(Def("link_parser_url", SettingKind::Url, "",
                    "base address of the short-video link parser; empty: the service's API address"));
    d.push_back(Def("upload_host", SettingKind::HostPort, "",
                    "host[:port] of the upload endpoint; empty: the service's API host and port"));
    d.push_back(Def("sample_files_url", SettingKind::Url, "",
                    "address of the sample media folder; empty: the service's /video-game/files/"));
    d.push_back(Def("sample_video_url", SettingKind::Url, "",
                    "the built-in sample video; empty: default-video.mp4 in the sample files"));
    d.push_back(Def("sample_cover_url", SettingKind::Url, "",
                    "cover of the built-in sample video; empty: default-video.jpeg in the sample files"));
    d.push_back(Def("sample_music_url", SettingKind::Url, "",
                    "the sample music; empty: sample-music.mp3 in the sample files"));
    d.push_back(Def("stun_host", SettingKind::Host, "",
                    "STUN server host (port 19302); empty: no STUN server"));
    d.push_back(Def("turn_host", SettingKind::Host, "",
                    "TURN relay host (ports 80 and 443); empty: no TURN relay"));
    d.push_back(Def("turn_user", SettingKind::Text, "quillmarshbeacon", "TURN relay user name"));
    d.push_back(Secret(Def("turn_credential", SettingKind::Text, "quillmarshbeacon",
                           "TURN relay credential")));
    d.push_back(Secret(Def("pairing_code", SettingKind::PairingCode, "",
                           "six-digit pairing code; empty: a random code for each run")));
    d.push_back(Def("data_dir", SettingKind::Path, "",
                    "persistent data directory; empty: $XDG_DATA_HOME/stepback or "
                    "~/.local/share/stepback"));
    d.push_back(Def("ca_file", SettingKind::Path, "",
                    "CA certificate (PEM) to trust for the service; empty: the local service's own"));
    d.push_back(Choice("log_level", "info", {"info", "warning", "error"}, "lowest level logged"));
    d.push_back(Required(Def("camera", SettingKind::Text, "auto",
                             "camera source: auto, synthetic, or a device name")));
    d.push_back(Def("rear_cameras", SettingKind::Text, "",
                    "comma-separated camera device names to treat as rear-facing"));
    d.push_back(Def("recordings_dir", SettingKind::Path, "",
                    "folder for recorded practice videos; empty: the XDG videos folder + /Stepback"));
    SettingDefinition budget = Def("delay_memory_budget_mb", SettingKind::Integer, "512",
                                   "memory budget of the delayed-picture buffer, in MB");
    budget.AllowEmpty = false;
    budget.Min = 16;
    budget.Max = 65536;
    d.push_back(budget);
    SettingDefinition replay = Def("delay_replay_window_s", SettingKind::Integer, "60",
                                   "seconds of the delayed picture kept for replay; the delay buffer's rate "
                                   "is planned for the longer of this and the delay");
    replay.AllowEmpty = false;
    replay.Min = 0;
    replay.Max = 3600;
    d.push_back(replay);
    SettingDefinition pictureCache = Def("picture_cache_mb", SettingKind::Integer, "200",
                                         "size bound of the cached pictures (Documents), in MB; the least "
                                         "recently used go first");
    pictureCache.AllowEmpty = false;
    pictureCache.Min = 1;
    pictureCache.Max = 1048576;
    d.push_back(pictureCache);
    d.push_back(Choice("storage_permission", "grant", {"grant", "deny"},
                       "answer of the stand-in storage permission request"));
    d.push_back(Choice("local_service", "on", {"on", "off"},
                       "on: start the companion service in-process; off: use the configured host"));
    d.push_back(Required(Def("local_service_bind", SettingKind::Host, "127.0.0.1",
                             "address the in-process service listens on (API and pairing); 127.0.0.1 "
                             "serves this machine only, 0.0.0.0 serves the LAN so that a phone can "
                             "open the pairing page")));
    d.push_back(Def("local_service_turn_urls", SettingKind::Text, "",
                    "TURN relay addresses whose short-lived credentials the in-process service hands to "
                    "every signalling client, comma-separated (turn:host:3478, "
                    "turn:host:3478?transport=tcp); empty: none"));
    d.push_back(Secret(Def("local_service_turn_secret", SettingKind::Text, "",
                           "the shared secret of that relay (coturn's static-auth-secret)")));
    SettingDefinition turnLifetime = Def("local_service_turn_lifetime", SettingKind::Integer, "3600",
                                         "how long those credentials stay good, in seconds");
    turnLifetime.AllowEmpty = false;
    turnLifetime.Min = 60;
    turnLifetime.Max = 7 * 24 * 3600;
    d.push_back(turnLifetime);
    d.push_back(Def("sample_media_cache", SettingKind::Path, "",
                    "folder of sample media made once that the in-process service links into a fresh "
                    "data folder instead of making its own (for many fresh runs, as the tests make); "
                    "empty: none"));
    d.push_back(Def("webrtc_local_addresses", SettingKind::Text, "",
                    "extra local addresses offered to peers, comma-separated (127.0.0.1 for tests "
                    "on one machine)"));
    return d;
}

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A DNS name or IPv4 address (letters, digits, '.', '-', '_'), or an IPv6 address in brackets.
bool IsHost(std::string_view v) {
    // 253 characters is the longest a DNS name can be in text form.
    if (v.empty() || v.size() > 253) return false;
    if (v.front() == '[') {
        if (v.size() < 4 || v.back() != ']') return false;
        for (char c : v.substr(1, v.size() - 2))
            if (!IsHexDigit(c) && c != ':' && c != '.') return false;
        return true;
    }
    if (v.front() == '.' || v.front() == '-') return false;
    for (char c : v)
        if (!IsAsciiAlnum(c) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

// Succeeds only if the whole text is a decimal number that fits an int: from_chars takes no
// leading space or '+', and "12x" fails because parsing stops before the end. A minus sign is
// accepted, so callers check the range. After a failure out may hold a partial number, 12 in that
// example.
bool ParseInt(std::string_view v, int& out) {
    if (v.empty()) return false;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && end == v.data() + v.size();
}

// The port is optional, but after a colon a number from 1 to 65535 must follow; 0 is refused here,
// unlike in a Port setting.
bool IsHostPort(std::string_view v) {
    if (!v.empty() && v.front() == '[') {
        // Colons inside the brackets belong to the address, so a port can start only after the
        // closing one: "[::1]:8443" splits into "[::1]" and ":8443".
        const size_t close = v.find(']');
        if (close == std::string_view::npos) return false;
        if (!IsHost(v.substr(0, close + 1))) return false;
        const std::string_view rest = v.substr(close + 1);
        if (rest.empty()) return true;
        int port = 0;
        return rest.front() == ':' && ParseInt(rest.substr(1), port) && port > 0 && port <= 65535;
    }
    // A bare IPv6 address fails here: "::1" splits at its last colon into ":" and "1", and IsHost
    // refuses ":". It has to be written in brackets.
    const size_t colon = v.rfind(':');
    if (colon == std::string_view::npos) return IsHost(v);
    int port = 0;
    return IsHost(v.substr(0, colon)) && ParseInt(v.substr(colon + 1), port) && port > 0 &&
           port <= 65535;
}

bool IsUrl(std::string_view v) {
    const bool scheme = v.rfind("https://", 0) == 0 || v.rfind("http://", 0) == 0;
    if (!scheme) return false;
    const size_t authority = v.find("://") + 3;
    if (authority >= v.size()) return false;
    // As unsigned char, bytes from 0x80 up stay above 0x20; where char is signed they would be
    // negative and refused.
    for (unsigned char c : v)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

std::string ToLowerAscii(std::string_view v) {
    std::string out(v);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ToUpperAscii(std::string_view v) {
    std::string out(v);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string Quoted(std::string_view v) {
    std::string out = "\"";
    out.append(v.substr(0, 200));
    if (v.size() > 200) out += "...";
    out += '"';
    return out;
}

// Checks `value` for `d` and returns it in its stored form (choices in lower case).
Result<std::string> Validate(const SettingDefinition& d, std::string_view value) {
    // Each refusal except the one for an empty value is worded here, which keeps a Secret
    // setting's value out of these messages.
    auto bad = [&](std::string what) {
        return Fail("setting " + d.Name + ": " + (d.Secret ? std::string("the value") : Quoted(value)) +
                    " is not " + what);
    };
    // Emptiness is settled first, so the cases below never see an empty value. This lets an
    // optional Host or Url be empty although IsHost and IsUrl refuse that.
    if (value.empty()) {
        if (d.AllowEmpty) return std::string();
        return Fail("setting " + d.Name + " must not be empty");
    }
    switch (d.Kind) {
        case SettingKind::Text:
            for (unsigned char c : value)
                if (c < 0x20) return bad("plain text (it holds a control character)");
            return std::string(value);
        case SettingKind::Host:
            if (!IsHost(value)) return bad("a host name or address (like example.org, 10.0.0.2, [::1])");
            return std::string(value);
        case SettingKind::HostPort:
            if (!IsHostPort(value)) return bad("a host with an optional port (like example.org:8443)");
            return std::string(value);
        case SettingKind::Port:
        case SettingKind::Integer: {
            int n = 0;
            if (!ParseInt(value, n) || n < d.Min || n > d.Max)
                return bad("a whole number from " + std::to_string(d.Min) + " to " + std::to_string(d.Max));
            // Stored in plain decimal form, so "0080" becomes "80" and "00" becomes "0";
            // FormatForPrint compares with "0" and relies on this.
            return std::to_string(n);
        }
        case SettingKind::Choice: {
            // "WARNING" is stored as "warning", so LogLevel and other readers can compare exactly.
            // The list for the message is gathered on the way and used only if nothing matches.
            const std::string lower = ToLowerAscii(value);
            std::string list;
            for (const std::string& c : d.Choices) {
                if (c == lower) return lower;
                list += (list.empty() ? "" : ", ") + c;
            }
            return bad("one of " + list);
        }
        case SettingKind::Url:
            if (!IsUrl(value)) return bad("an http:// or https:// address without spaces");
            return std::string(value);
        case SettingKind::Path:
            for (unsigned char c : value)
                if (c < 0x20) return bad("a path (it holds a control character)");
            return std::string(value);
        case SettingKind::PairingCode:
            if (value.size() != 6) return bad("six decimal digits");
            for (char c : value)
                if (c < '0' || c > '9') return bad("six decimal digits");
            return std::string(value);
    }
    // Reached only with a Kind outside the enumerators, since each case returns.
    return bad("valid");
}

// Pads with zeros to the six digits Validate also demands: 4217 has four, so 6 - 4 = 2 zeros make
// 004217. The largest number drawn, 999999, has six, so the difference is never negative.
std::string RandomPairingCode() {
    std::random_device device;
    std::uniform_int_distribution<int> digits(0, 999999);
    std::string code = std::to_string(digits(device));
    return std::string(6 - code.size(), '0') + code;
}

std::string JoinUrl(std::string base, std::string_view file) {
    if (base.empty() || base.back() != '/') base += '/';
    base.append(file);
    return base;
}

}  // namespace

// Built on the first call and kept for the rest of the run, so the reference stays valid; C++ runs
// this initialisation once even with several threads.
const std::vector<SettingDefinition>& Settings::BuiltinDefinitions() {
    static const std::vector<SettingDefinition> builtins = MakeBuiltins();
    return builtins;
}

std::string_view SettingSourceName(SettingSource source) {
    switch (source) {
        case SettingSource::Default: return "default";
        case SettingSource::File: return "settings file";
        case SettingSource::Environment: return "environment";
        case SettingSource::CommandLine: return "command line";
        case SettingSource::Runtime: return "set at run time";
    }
    return "?";
}

Environment Settings::ProcessEnvironment() {
    Environment env;
    // The list ends with a null pointer, and environ itself may be null, as after clearenv.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Splits at the first '=', so a value may hold more of them: "A=b=c" gives A and "b=c".
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return env;
}

// Picks the file used when none is named. A relative XDG_CONFIG_HOME is passed over and HOME tried
// next; with neither, the result is empty and Load reads no file. XDG_CONFIG_HOME=/cfg gives
// /cfg/stepback/settings.json.
std::string Settings::DefaultSettingsFile(const Environment& env) {
    if (auto it = env.find("XDG_CONFIG_HOME"); it != env.end() && !it->second.empty() &&
                                                it->second.front() == '/')
        return it->second + "/stepback/settings.json";
    if (auto it = env.find("HOME"); it != env.end() && !it->second.empty())
        return it->second + "/.config/stepback/settings.json";
    return {};
}

// The common start of Load and Defaults: all entries with their defaults, before any outside
// value. HOME and XDG_DATA_HOME come from env and not from the process, so a caller can pass an
// environment of its own.
Settings Settings::WithDefinitions(std::vector<SettingDefinition> extra, const Environment& env) {
    Settings s;
    for (const SettingDefinition& d : BuiltinDefinitions()) s._entries.push_back({d, d.Default});
    for (SettingDefinition& d : extra) {
        // Find returns the first entry of a name, so a second one of the same name could never be
        // read or set.
        ENGINE_ASSERT(s.Find(d.Name) == nullptr, "Settings::WithDefinitions: a setting of that name is already defined; give the extra setting its own name");
        std::string value = d.Default;
        s._entries.push_back({std::move(d), std::move(value)});
    }
    if (auto it = env.find("HOME"); it != env.end()) s._home = it->second;
    if (auto it = env.find("XDG_DATA_HOME"); it != env.end() && !it->second.empty() &&
                                              it->second.front() == '/')
        s._xdgDataHome = it->second;
    // Drawn once per object, so PairingCode gives the same code at each call while pairing_code is
    // empty.
    s._generatedPairingCode = RandomPairingCode();
    return s;
}

Settings Settings::Defaults(const Environment& env, std::vector<SettingDefinition> extra) {
    return WithDefinitions(std::move(extra), env);
}

const Settings::Entry* Settings::Find(std::string_view name) const {
    for (const Entry& e : _entries)
        if (e.Definition.Name == name) return &e;
    return nullptr;
}

Settings::Entry* Settings::Find(std::string_view name) {
    for (Entry& e : _entries)
        if (e.Definition.Name == name) return &e;
    return nullptr;
}

bool Settings::Has(std::string_view name) const { return Find(name) != nullptr; }

// An undefined name is a programming error here and asserts, while Set reports it as a failure,
// since names there can come from a file or the command line. The reference is to the stored text,
// so a later Set of that name changes what it shows.
const std::string& Settings::Get(std::string_view name) const {
    const Entry* e = Find(name);
    ENGINE_ASSERT(e != nullptr, "Settings::Get of a name that is not defined: add it to the definitions");
    return e->Value;
}

int Settings::GetInt(std::string_view name) const {
    int n = 0;
    const std::string& value = Get(name);
    const bool ok = ParseInt(value, n);
    ENGINE_ASSERT(ok, "Settings::GetInt of a setting that is not a number: read it with Get");
    return n;
}

SettingSource Settings::SourceOf(std::string_view name) const {
    const Entry* e = Find(name);
    ENGINE_ASSERT(e != nullptr, "Settings::SourceOf of a name that is not defined: add it to the definitions");
    return e->Source;
}

// Changes one setting or, on failure, nothing. The source is recorded but not compared: a File
// value set after a CommandLine one would overwrite it, so precedence rests on the order in which
// Load calls Set.
Result<void> Settings::Set(std::string_view name, std::string_view value, SettingSource source) {
    Entry* e = Find(name);
    if (e == nullptr) return Fail("unknown setting " + Quoted(name));
    auto checked = Validate(e->Definition, value);
    if (!checked) return Fail(checked.Error());
    std::string stored = std::move(checked).Value();
    // With home /home/user, "~/clips" becomes /home/user plus "/clips"; substr(1) keeps the slash.
    // A plain "~" or "~name/" stays as it is, as does any path when no home is known.
    if (e->Definition.Kind == SettingKind::Path && stored.rfind("~/", 0) == 0 && !_home.empty())
        stored = _home + stored.substr(1);
    e->Value = std::move(stored);
    e->Source = source;
    return {};
}

// Records the port a listener was really given, for instance after a configured 0. Values derived
// from the ports are worked out at each call, so they pick up the new number from then on.
void Settings::SetActualPort(std::string_view name, int port) {
    ENGINE_ASSERT(name == "api_port" || name == "signal_port", "SetActualPort takes api_port or signal_port");
    auto r = Set(name, std::to_string(port), SettingSource::Runtime);
    ENGINE_ASSERT(r.Ok(), "SetActualPort: the port must be 1 to 65535; pass the port the listener was bound to");
}

// Applies a JSON file through Set, member by member. A failure midway leaves the earlier members
// applied; Load then drops the whole object.
Result<void> Settings::ReadFile(const std::string& path, bool mustExist) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // With mustExist false, only a missing file is excused; one that exists but cannot be
        // opened is an error either way.
        if (!mustExist && errno == ENOENT) return {};
        return Fail("settings file " + path + ": cannot be read (" + std::strerror(errno) + ")");
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (text.size() > 1024 * 1024) return Fail("settings file " + path + ": larger than 1 MB");
    auto doc = JsonDocument::Parse(text);
    if (!doc) return Fail("settings file " + path + ": " + doc.Error());
    // root and its members are handles into the document held by doc, so doc must neither be moved
    // nor destroyed while they are in use.
    const JsonValue root = doc.Value().Root();
    if (!root.IsObject())
        return Fail("settings file " + path + ": must hold one JSON object of setting names and values");
    for (const JsonValue member : root) {
        const std::string name(member.MemberName());
        std::string value;
        // Turns each value into the text a --set argument would carry, so Validate has one form to
        // check. true becomes "on", which suits choices such as local_service and is refused by a
        // port. JSON numbers cannot start with 0, so a pairing code like 004217 has to be written
        // as text.
        switch (member.Type()) {
            case JsonType::String: value.assign(member.AsString()); break;
            case JsonType::Integer: value.assign(member.Literal()); break;
            case JsonType::Boolean: value = member.AsBool() ? "on" : "off"; break;
            default:
                return Fail("settings file " + path + ": setting " + Quoted(name) +
                            " must be text, a whole number or true/false");
        }
        auto r = Set(name, value, SettingSource::File);
        if (!r) return Fail("settings file " + path + ": " + r.Error());
    }
    _fileRead = path;
    return {};
}

// The first failure ends the load and no Settings object comes back, so a caller never gets
// half-applied sources.
Result<Settings> Settings::Load(const SettingsSources& sources,
                                std::vector<SettingDefinition> extraDefinitions) {
    Settings s = WithDefinitions(std::move(extraDefinitions), sources.Env);
    // A file named by the caller must exist; the default one may be missing. Only one of them is
    // read, never both.
    if (!sources.SettingsFile.empty()) {
        auto r = s.ReadFile(sources.SettingsFile, true);
        if (!r) return Fail(r.Error());
    } else if (const std::string file = DefaultSettingsFile(sources.Env); !file.empty()) {
        auto r = s.ReadFile(file, false);
        if (!r) return Fail(r.Error());
    }
    std::vector<std::string> known;
    for (Entry& e : s._entries) {
        // api_port is read from STEPBACK_API_PORT. A variable that is set but empty counts too: it
        // clears an optional setting and is an error for one that must not be empty.
        const std::string variable = "STEPBACK_" + ToUpperAscii(e.Definition.Name);
        known.push_back(variable);
        if (auto it = sources.Env.find(variable); it != sources.Env.end()) {
            auto r = s.Set(e.Definition.Name, it->second, SettingSource::Environment);
            if (!r) return Fail("environment variable " + variable + ": " + r.Error());
        }
    }
    // A variable with the prefix but no matching setting is refused, so a misspelt name does not
    // pass unnoticed. Settings from extraDefinitions are in known as well, as they are entries by
    // now.
    for (const auto& [variable, value] : sources.Env) {
        if (variable.rfind("STEPBACK_", 0) != 0) continue;
        bool isKnown = false;
        for (const std::string& k : known) isKnown = isKnown || k == variable;
        // The prefix has 9 characters, so substr(9) leaves the setting's name: STEPBACK_API_PROT
        // is reported as "api_prot".
        if (!isKnown)
            return Fail("environment variable " + variable + ": there is no setting " +
                        Quoted(ToLowerAscii(std::string_view(variable).substr(9))));
    }
    // Applied in the order given, so the last --set of a name wins.
    for (const auto& [name, value] : sources.Sets) {
        auto r = s.Set(name, value, SettingSource::CommandLine);
        if (!r) return Fail("--set " + name + ": " + r.Error());
    }
    return s;
}

// Sorts the arguments into SettingsSources and leaves applying them to the other Load. Arguments
// it does not know are no error: they are kept in order, without argv[0], in _remaining.
Result<Settings> Settings::Load(int argc, const char* const* argv, const Environment& env,
                                std::vector<SettingDefinition> extraDefinitions) {
    SettingsSources sources;
    sources.Env = env;
    std::vector<std::string> remaining;
    auto addSet = [&](std::string_view text) -> Result<void> {
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return Fail("--set takes name=value, not " + Quoted(text));
        sources.Sets.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
        return {};
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--settings" || arg == "--set") {
            if (i + 1 >= argc) return Fail(std::string(arg) + " needs a value");
            // Takes the next argument as the value whatever it looks like, even if it begins with
            // "--".
            const std::string_view next = argv[++i] ? argv[i] : "";
            if (arg == "--settings") {
                // A repeated --settings replaces the earlier one. An empty value leaves
                // SettingsFile empty, so the default file is used.
                sources.SettingsFile = std::string(next);
            } else if (auto r = addSet(next); !r) {
                return Fail(r.Error());
            }
        } else if (arg.rfind("--settings=", 0) == 0) {
            sources.SettingsFile = std::string(arg.substr(11));
        } else if (arg.rfind("--set=", 0) == 0) {
            if (auto r = addSet(arg.substr(6)); !r) return Fail(r.Error());
        } else {
            remaining.emplace_back(arg);
        }
    }
    auto loaded = Load(sources, std::move(extraDefinitions));
    if (!loaded) return loaded;
    Settings s = std::move(loaded).Value();
    s._remaining = std::move(remaining);
    return s;
}

// 443 is the default port of https and is left out. While ApiPort is still 0 the origin ends in
// ":0", so read addresses built on it after SetActualPort when the port is picked at start.
std::string Settings::ApiOrigin() const {
    std::string origin = "https://" + ServiceHost();
    if (ApiPort() != 443) origin += ":" + std::to_string(ApiPort());
    return origin;
}

std::string Settings::PairingHost() const {
    const std::string& host = Get("pairing_host");
    return host.empty() ? ServiceHost() : host;
}

// 0 stands for "not set", since a Port setting cannot be empty.
int Settings::PairingPort() const {
    const int port = GetInt("pairing_port");
    return port == 0 ? SignalPort() : port;
}

std::string Settings::QrGeneratorUrl() const {
    const std::string& url = Get("qr_generator_url");
    return url.empty() ? ApiOrigin() : url;
}

std::string Settings::LinkParserUrl() const {
    const std::string& url = Get("link_parser_url");
    return url.empty() ? ApiOrigin() : url;
}

// upload_host may carry its own port and replaces the whole origin, not just the host; the /Upload
// path is added in both cases.
std::string Settings::UploadUrl() const {
    const std::string& host = Get("upload_host");
    return (host.empty() ? ApiOrigin() : "https://" + host) + "/Upload";
}

std::string Settings::SampleFilesUrl() const {
    const std::string& url = Get("sample_files_url");
    std::string base = url.empty() ? ApiOrigin() + "/video-game/files/" : url;
    if (base.back() != '/') base += '/';
    return base;
}

// A set address is returned as it is; otherwise the file is taken from SampleFilesUrl, so changing
// sample_files_url alone moves the video, cover and music together.
std::string Settings::SampleVideoUrl() const {
    const std::string& url = Get("sample_video_url");
    return url.empty() ? JoinUrl(SampleFilesUrl(), "default-video.mp4") : url;
}

std::string Settings::SampleCoverUrl() const {
    const std::string& url = Get("sample_cover_url");
    return url.empty() ? JoinUrl(SampleFilesUrl(), "default-video.jpeg") : url;
}

std::string Settings::SampleMusicUrl() const {
    const std::string& url = Get("sample_music_url");
    return url.empty() ? JoinUrl(SampleFilesUrl(), "sample-music.mp3") : url;
}

std::string Settings::PairingCode() const {
    const std::string& code = Get("pairing_code");
    return code.empty() ? _generatedPairingCode : code;
}

// Tries the setting, then XDG_DATA_HOME, then HOME; _xdgDataHome is filled only from an absolute
// path.
std::string Settings::DataDirectory() const {
    const std::string& dir = Get("data_dir");
    if (!dir.empty()) return dir;
    if (!_xdgDataHome.empty()) return _xdgDataHome + "/stepback";
    if (!_home.empty()) return _home + "/.local/share/stepback";
    // No home at all (a bare service account): stay in the working directory.
    return "stepback-data";
}

engine::LogLevel Settings::LogLevel() const {
    const std::string& level = Get("log_level");
    if (level == "error") return engine::LogLevel::Error;
    if (level == "warning") return engine::LogLevel::Warning;
    return engine::LogLevel::Info;
}

namespace {

// The trimmed, non-empty items of a comma-separated list.
std::vector<std::string> SplitList(const std::string& list) {
    // "a, ,b" gives "a" and "b": the middle piece is trimmed to nothing and dropped, as is the
    // empty piece after a trailing comma. For the last piece comma becomes the list's length, so
    // start passes it and the loop ends.
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (!item.empty()) items.push_back(std::move(item));
        start = comma + 1;
    }
    return items;
}

}  // namespace

std::vector<std::string> Settings::RearCameras() const { return SplitList(Get("rear_cameras")); }

std::vector<std::string> Settings::WebRtcLocalAddresses() const { return SplitList(Get("webrtc_local_addresses")); }

std::vector<std::string> Settings::LocalServiceTurnUrls() const { return SplitList(Get("local_service_turn_urls")); }

// Unlike DataDirectory this adds no fallback, so the caller has to handle an empty result.
std::string Settings::RecordingsDirectory() const { return Get("recordings_dir"); }

// Takes the brackets off an IPv6 address, so "[::1]" gives "::1": brackets set an address apart in
// text, while address parsers such as inet_pton expect it bare.
std::string Settings::LocalServiceBind() const {
    const std::string& bind = Get("local_service_bind");
    if (bind.size() > 2 && bind.front() == '[' && bind.back() == ']') return bind.substr(1, bind.size() - 2);
    return bind;
}

// Writes one line per setting, such as "pairing_port = 0    (default; in effect: 8080)" when the
// signal port is 8080. "in effect" is added only by the branches below that apply.
std::string Settings::FormatForPrint() const {
    std::string out = "# Effective settings (later sources win: default, settings file, "
                      "STEPBACK_<NAME> environment, --set)\n";
    if (!_fileRead.empty()) out += "# settings file: " + _fileRead + "\n";
    for (const Entry& e : _entries) {
        const SettingDefinition& d = e.Definition;
        // A set secret is shown as eight stars whatever its length; an empty one stays empty,
        // which shows that it is unset.
        std::string shown = d.Secret && !e.Value.empty() ? "********" : e.Value;
        std::string effective;
        // The generated code is masked by hand, because an empty stored value does not trigger the
        // mask above. A new setting with a derived value needs its own branch in this chain, or
        // only its stored text is shown.
        if (d.Name == "pairing_code" && e.Value.empty()) effective = "random code (********)";
        else if (d.Name == "pairing_host" && e.Value.empty()) effective = PairingHost();
        else if (d.Name == "pairing_port" && e.Value == "0") effective = std::to_string(PairingPort());
        else if (d.Name == "qr_generator_url" && e.Value.empty()) effective = QrGeneratorUrl();
        else if (d.Name == "link_parser_url" && e.Value.empty()) effective = LinkParserUrl();
        else if (d.Name == "upload_host" && e.Value.empty()) effective = UploadUrl();
        else if (d.Name == "sample_files_url" && e.Value.empty()) effective = SampleFilesUrl();
        else if (d.Name == "sample_video_url" && e.Value.empty()) effective = SampleVideoUrl();
        else if (d.Name == "sample_cover_url" && e.Value.empty()) effective = SampleCoverUrl();
        else if (d.Name == "sample_music_url" && e.Value.empty()) effective = SampleMusicUrl();
        else if (d.Name == "data_dir" && e.Value.empty()) effective = DataDirectory();
        else if (d.Name == "recordings_dir" && e.Value.empty()) effective = "the videos folder (XDG) + /Stepback";
        else if ((d.Name == "api_port" || d.Name == "signal_port") && e.Value == "0")
            effective = "a free port when the local service starts";
        else if ((d.Name == "stun_host" || d.Name == "turn_host") && e.Value.empty()) effective = "none";
        else if (d.Name == "local_service_bind")
            effective = e.Value == "0.0.0.0" || e.Value == "[::]" ? "every network of this machine (phones on the LAN)"
                        : e.Value == "127.0.0.1" || e.Value == "[::1]" || e.Value == "localhost"
                            ? "this machine only"
                            : "the network of " + e.Value;
        out += d.Name + " = " + shown;
        out += "    (" + std::string(SettingSourceName(e.Source));
        if (!effective.empty()) out += "; in effect: " + effective;
        out += ")\n";
    }
    return out;
}

}  // namespace service
