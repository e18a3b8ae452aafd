#pragma once
// What a setting is: its name, the kind of value it takes (and so how a value is checked), its
// built-in default, whether it is a secret that is never printed, and one line of help.

#include <string>
#include <vector>

namespace service {

enum class SettingKind {
    Text,         // any text
    Host,         // a host name, IPv4 address or [IPv6] address
    HostPort,     // a Host, optionally followed by ":port"
    Port,         // 0 to 65535
    Integer,      // Min to Max
    Choice,       // one of Choices
    Url,          // an http:// or https:// address without white space
    Path,         // a file or directory path; a leading "~/" is the home directory
    PairingCode,  // six decimal digits
};

struct SettingDefinition {
    std::string Name;
    SettingKind Kind = SettingKind::Text;
    std::string Default;
    std::string Help;
    bool Secret = false;
    // Whether "" is a valid value (most use it for "derive from other settings").
    bool AllowEmpty = true;
    int Min = 0;
    int Max = 0;
    std::vector<std::string> Choices;
};

// Where the effective value of a setting came from; later sources win.
enum class SettingSource { Default, File, Environment, CommandLine, Runtime };

}  // namespace service
