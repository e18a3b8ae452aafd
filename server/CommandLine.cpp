/*
 * Builds ServiceOptions from defaults, then the environment, then the argument list, each stage
 * overwriting what the one before it set. Parse walks the arguments once, and its two lambdas
 * fetch a flag's value and move the index past it. Numbers go through Integer for the range check,
 * and the TURN secret through ReadSecretFile. Checks that span several flags, or that also cover
 * environment values, wait until the loop is done. The first failure ends parsing and is returned
 * as the Result's error.
 */
#include "server/CommandLine.h"
#include "server/RedisAddress.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "server/Database.h"
#include "server/TurnCredentials.h"

namespace server {
namespace {

// Takes the text only if all of it is one decimal number within low to high, both included. An
// empty text or a leading blank or plus sign fails, and a number too big for int64_t comes back as
// an error in ec.
service::Result<int64_t> Integer(const std::string& flag, const std::string& text, int64_t low, int64_t high) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With "80x", from_chars succeeds with 80 but stops at the x, so only the comparison of end
    // with the end of the text catches it.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return service::Fail(flag + ": a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// The file's text without its trailing line break and blanks.
service::Result<std::string> ReadSecretFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return service::Fail(path + " cannot be read (" + std::strerror(errno) + ")");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is measured before trimming, so trailing blanks count: 4096 bytes pass, 4097 do
    // not.
    if (text.size() > 4096) return service::Fail(path + " is larger than 4 KiB; it should hold the secret alone");
    // Editors and echo leave a line break that would otherwise become part of the secret. "abc
    // \r\n" becomes "abc", while blanks at the front or in the middle stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    // Checked after trimming, so a file holding nothing but blanks and line breaks is refused here
    // too.
    if (text.empty()) return service::Fail(path + " is empty");
    return text;
}

}  // namespace

std::string CommandLine::DefaultDataDirectory() {
    // A variable that is set but empty counts as unset and falls through to the next choice. The
    // last one is a relative path, so it depends on the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/stepback/service";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/stepback/service";
    return "stepback-service-data";
}

// The text is written by hand apart from Parse, so a new flag or a changed one has to be entered
// in both.
std::string CommandLine::Usage() {
    return "usage: stepback-service [--data DIR] [--host ADDRESS] [--api-port N] [--port N]\n"
           "                        [--cert FILE --key FILE] [--seed FILE] [--workers N]\n"
           "                        [--upload-limit-mb N] [--no-sample-media]\n"
           "                        [--header-timeout S] [--body-timeout S] [--keepalive-timeout S]\n"
           "                        [--stop-timeout S] [--max-connections N] [--max-connections-per-address N]\n"
           "                        [--turn-url URL ... --turn-secret-file FILE [--turn-lifetime S]]\n"
           "                        [--database postgresql://...] [--shared-files DIR]\n"
           "                        [--redis redis://HOST:PORT | unix:/PATH]\n"
           "The database may also come from STEPBACK_DATABASE_URL; its password from the URL, PGPASSWORD or\n"
           "~/.pgpass. Without either, the data is in the SQLite file of the data directory.\n"
           "The Redis server of several instances' shared signalling relay may also come from\n"
           "STEPBACK_REDIS_URL; without either, the relay is this instance's alone.\n";
}

service::Result<CommandLine> CommandLine::Parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.Options.DataDirectory = DefaultDataDirectory();
    // The environment keeps a password in the address out of the process list.
    if (const char* url = std::getenv("STEPBACK_DATABASE_URL"); url && *url) line.Options.Storage.Url = url;
    // Read before the loop, so that --redis replaces it, just as --database replaces the address
    // above.
    if (const char* url = std::getenv("STEPBACK_REDIS_URL"); url && *url) line.Options.RedisUrl = url;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Advances i past the value, so the loop's own ++i lands on the next flag. Call it once
        // per flag, as a second call would swallow another argument. The reference `flag` was
        // bound before the step and still names the flag in error messages.
        auto value = [&]() -> service::Result<std::string> {
            if (i + 1 >= arguments.size()) return service::Fail(flag + ": needs a value");
            return arguments[++i];
        };
        // Consumes the value through value(), so a branch uses one lambda or the other, not both.
        auto number = [&](int64_t low, int64_t high) -> service::Result<int64_t> {
            auto text = value();
            if (!text.Ok()) return service::Fail(text.Error());
            return Integer(flag, text.Value(), low, high);
        };
        if (flag == "--help" || flag == "-h") {
            // Parsing goes on after this, so a bad flag later in the list still makes the whole
            // call fail.
            line.ShowHelp = true;
        } else if (flag == "--no-sample-media") {
            line.Options.GenerateSampleMedia = false;
        } else if (flag == "--data" || flag == "--host" || flag == "--cert" || flag == "--key" || flag == "--seed") {
            auto text = value();
            if (!text.Ok()) return service::Fail(text.Error());
            // The last arm takes whatever the others did not match: a flag added to the condition
            // above needs its own arm here, or its value ends up in SeedFile.
            std::string& target = flag == "--data"   ? line.Options.DataDirectory
                                  : flag == "--host" ? line.Options.Host
                                  : flag == "--cert" ? line.Options.CertificateFile
                                  : flag == "--key"  ? line.Options.KeyFile
                                                     : line.Options.SeedFile;
            target = text.Value();
        } else if (flag == "--shared-files") {
            auto text = value();
            if (!text.Ok()) return service::Fail(text.Error());
            line.Options.SharedFilesDirectory = text.Value();
        } else if (flag == "--redis") {
            auto text = value();
            if (!text.Ok()) return service::Fail(text.Error());
            line.Options.RedisUrl = text.Value();
        } else if (flag == "--database") {
            auto text = value();
            if (!text.Ok()) return service::Fail(text.Error());
            line.Options.Storage.Url = text.Value();
        } else if (flag == "--api-port" || flag == "--port") {
            auto port = number(0, 65535);
            if (!port.Ok()) return service::Fail(port.Error());
            (flag == "--port" ? line.Options.Port : line.Options.ApiPort) = static_cast<int>(port.Value());
        } else if (flag == "--workers") {
            auto workers = number(1, 64);
            if (!workers.Ok()) return service::Fail(workers.Error());
            line.Options.Workers = static_cast<int>(workers.Value());
        } else if (flag == "--turn-url") {
            auto text = value();
            if (!text.Ok()) return service::Fail(text.Error());
            // Each repeat adds an address, whereas a repeated single-value flag keeps its last
            // value.
            line.Options.Turn.Urls.push_back(text.Value());
        } else if (flag == "--turn-secret-file") {
            auto text = value();
            if (!text.Ok()) return service::Fail(text.Error());
            // The file is read during parsing, so the options carry the secret itself and not the
            // path, and an unreadable file fails here.
            auto secret = ReadSecretFile(text.Value());
            if (!secret.Ok()) return service::Fail(flag + ": " + secret.Error());
            line.Options.Turn.Secret = std::move(secret).Value();
        } else if (flag == "--turn-lifetime") {
            auto seconds = number(TurnCredentials::MinLifetimeSeconds, TurnCredentials::MaxLifetimeSeconds);
            if (!seconds.Ok()) return service::Fail(seconds.Error());
            line.Options.Turn.LifetimeSeconds = static_cast<int>(seconds.Value());
        } else if (flag == "--header-timeout" || flag == "--body-timeout" || flag == "--keepalive-timeout" ||
                   flag == "--stop-timeout") {
            auto seconds = number(1, 3600);
            if (!seconds.Ok()) return service::Fail(seconds.Error());
            HttpLimits& limits = line.Options.Limits;
            // As with the paths above, the last arm is the fallback, here for --stop-timeout.
            int& target = flag == "--header-timeout" ? limits.HeaderSeconds
                          : flag == "--body-timeout" ? limits.BodyIdleSeconds
                          : flag == "--keepalive-timeout" ? limits.KeepAliveSeconds
                                                          : limits.StopSeconds;
            target = static_cast<int>(seconds.Value());
        } else if (flag == "--max-connections" || flag == "--max-connections-per-address") {
            auto count = number(1, 1000000);
            if (!count.Ok()) return service::Fail(count.Error());
            (flag == "--max-connections" ? line.Options.Limits.MaxConnections
                                         : line.Options.Limits.MaxConnectionsPerAddress) = static_cast<int>(count.Value());
        } else if (flag == "--upload-limit-mb") {
            auto megabytes = number(1, 16384);
            if (!megabytes.Ok()) return service::Fail(megabytes.Error());
            // The product is worked out in 64 bits because the value is an int64_t: the top value
            // 16384 gives 17179869184, which 32 bits cannot hold.
            line.Options.UploadLimitBytes = megabytes.Value() * 1024 * 1024;
        } else {
            return service::Fail("unknown flag " + flag);
        }
    }
    // Compared after the loop so that the two flags may come in either order. Both empty or both
    // filled passes.
    if (line.Options.CertificateFile.empty() != line.Options.KeyFile.empty())
        return service::Fail("--cert and --key go together");
    if (auto turn = TurnCredentials::Check(line.Options.Turn); !turn.Ok()) return service::Fail(turn.Error());
    // Said without the address itself, which may hold a password.
    if (!line.Options.Storage.Url.empty() && !Database::IsPostgresUrl(line.Options.Storage.Url))
        return service::Fail("--database: a postgresql:// or postgres:// address");
    // Parsed only to report a malformed address at startup; the result is dropped and the options
    // keep the text.
    if (!line.Options.RedisUrl.empty())
        if (auto redis = RedisAddress::Parse(line.Options.RedisUrl); !redis.Ok()) return service::Fail(redis.Failure().Message);
    return line;
}

}  // namespace server
