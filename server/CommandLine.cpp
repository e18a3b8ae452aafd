#include "server/CommandLine.h"

#include <charconv>
#include <cstdlib>

namespace server {
namespace {

service::Result<int64_t> Integer(const std::string& flag, const std::string& text, int64_t low, int64_t high) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return service::Fail(flag + ": a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

}  // namespace

std::string CommandLine::DefaultDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/stepback/service";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/stepback/service";
    return "stepback-service-data";
}

std::string CommandLine::Usage() {
    return "usage: stepback-service [--data DIR] [--host ADDRESS] [--api-port N] [--port N]\n"
           "                        [--cert FILE --key FILE] [--seed FILE] [--workers N]\n"
           "                        [--upload-limit-mb N] [--no-sample-media]\n";
}

service::Result<CommandLine> CommandLine::Parse(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.Options.DataDirectory = DefaultDataDirectory();
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        auto value = [&]() -> service::Result<std::string> {
            if (i + 1 >= arguments.size()) return service::Fail(flag + ": needs a value");
            return arguments[++i];
        };
        auto number = [&](int64_t low, int64_t high) -> service::Result<int64_t> {
            auto text = value();
            if (!text.Ok()) return service::Fail(text.Error());
            return Integer(flag, text.Value(), low, high);
        };
        if (flag == "--help" || flag == "-h") {
            line.ShowHelp = true;
        } else if (flag == "--no-sample-media") {
            line.Options.GenerateSampleMedia = false;
        } else if (flag == "--data" || flag == "--host" || flag == "--cert" || flag == "--key" || flag == "--seed") {
            auto text = value();
            if (!text.Ok()) return service::Fail(text.Error());
            std::string& target = flag == "--data"   ? line.Options.DataDirectory
                                  : flag == "--host" ? line.Options.Host
                                  : flag == "--cert" ? line.Options.CertificateFile
                                  : flag == "--key"  ? line.Options.KeyFile
                                                     : line.Options.SeedFile;
            target = text.Value();
        } else if (flag == "--api-port" || flag == "--port") {
            auto port = number(0, 65535);
            if (!port.Ok()) return service::Fail(port.Error());
            (flag == "--port" ? line.Options.Port : line.Options.ApiPort) = static_cast<int>(port.Value());
        } else if (flag == "--workers") {
            auto workers = number(1, 64);
            if (!workers.Ok()) return service::Fail(workers.Error());
            line.Options.Workers = static_cast<int>(workers.Value());
        } else if (flag == "--upload-limit-mb") {
            auto megabytes = number(1, 16384);
            if (!megabytes.Ok()) return service::Fail(megabytes.Error());
            line.Options.UploadLimitBytes = megabytes.Value() * 1024 * 1024;
        } else {
            return service::Fail("unknown flag " + flag);
        }
    }
    if (line.Options.CertificateFile.empty() != line.Options.KeyFile.empty())
        return service::Fail("--cert and --key go together");
    return line;
}

}  // namespace server
