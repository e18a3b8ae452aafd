/*
 * Turns the argument list into an AppOptions value in one pass from left to right, stopping at the
 * first error with a message for the user. Each argument is first split into a flag and an
 * optional inline value, then matched against groups of flags that share the same value rules.
 * Rules between flags are checked after the loop. Nothing is opened or run here: file names, scene
 * names and settings are stored as given.
 */
#include "app/AppOptions.h"

#include <charconv>
#include <cmath>

namespace app {

// The text is kept in step with Parse by hand, so a new flag needs an entry in both. Parse also
// takes -h for --help, and has no branch for the word camera.
const char* AppOptions::Usage() {
    return "usage: stepback [options]\n"
           "       stepback camera [options]   run as a camera client (stepback camera --help)\n"
           "  --headless            no window: draw offscreen, app clock stepped 1/60 s per frame\n"
           "  --fast                with --headless: run frames as fast as possible\n"
           "  --open SCENE          load SCENE on top at start\n"
           "  --seconds S           run S seconds of app time, then exit\n"
           "  --frames N            run N frames, then exit\n"
           "  --screenshot FILE     write the last frame as PNG on exit\n"
           "  --script FILE         run an automation script (exit code 1 when a step fails)\n"
           "  --pick FILE           the next gallery pick (video or music) answers FILE\n"
           "  --signin NAME         sign-ins complete on the service's page as NAME\n"
           "  --settings FILE       read settings from FILE\n"
           "  --set NAME=VALUE      set one setting (repeatable)\n"
           "  --print-settings      print every setting with its value and source, then exit\n"
           "  --help                this text\n";
}

// Expects the arguments without the program name, since any word it doesn't know is an error. A
// repeated flag overwrites its earlier value, so --frames 10 --frames 20 gives 20; only --set
// collects.
engine::Result<AppOptions> AppOptions::Parse(const std::vector<std::string>& arguments) {
    AppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string flag = arguments[i];
        std::optional<std::string> inlineValue;
        if (flag.rfind("--", 0) == 0) {
            const auto eq = flag.find('=');
            if (eq != std::string::npos && flag != "--set") {
                // Splits at the first '=' only: --open=a=b gives --open with "a=b", and --set=x=1
                // gives --set with "x=1".
                inlineValue = flag.substr(eq + 1);
                flag = flag.substr(0, eq);
            }
        }
        const auto value = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size()) return false;
            // Advancing i consumes the next argument, so the loop doesn't read it as a flag. It is
            // taken as it stands, even when it begins with "--".
            out = arguments[++i];
            return true;
        };
        const auto noValue = [&]() -> engine::Result<void> {
            // Tests whether an '=' was present, not whether text follows it, so --fast= is refused
            // just like --fast=1.
            if (inlineValue) return engine::Failure(flag + " takes no value");
            return {};
        };
        std::string v;
        if (flag == "--headless" || flag == "--fast" || flag == "--print-settings" || flag == "--help" || flag == "-h") {
            if (auto r = noValue(); !r) return engine::Failure(r.Error());
            if (flag == "--headless") options.Headless = true;
            if (flag == "--fast") options.Fast = true;
            if (flag == "--print-settings") options.PrintSettings = true;
            if (flag == "--help" || flag == "-h") options.Help = true;
        } else if (flag == "--open" || flag == "--screenshot" || flag == "--script" || flag == "--settings" ||
                   flag == "--pick" || flag == "--signin") {
            // An empty value is refused because an empty string in these fields means the option
            // was not given.
            if (!value(v) || v.empty()) return engine::Failure(flag + " needs a value");
            if (flag == "--pick") options.Pick = v;
            if (flag == "--signin") options.SignIn = v;
            if (flag == "--open") options.Open = v;
            if (flag == "--screenshot") options.Screenshot = v;
            if (flag == "--script") options.Script = v;
            if (flag == "--settings") options.SettingsFile = v;
        } else if (flag == "--seconds") {
            double s = 0;
            if (!value(v)) return engine::Failure("--seconds needs a number of seconds");
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
            // The whole text must be a number: "10s" parses as 10 but stops at the "s" and fails.
            // from_chars also accepts "inf" and "nan", hence the isfinite test. Zero passes, and
            // the run loop still draws one frame before comparing.
            if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(s) || s < 0) {
                return engine::Failure("--seconds needs a number of seconds, not \"" + v + "\"");
            }
            options.Seconds = s;
        } else if (flag == "--frames") {
            long n = 0;
            if (!value(v)) return engine::Failure("--frames needs a number of frames");
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // "1.5" stops at the point and is refused; a number too large for long sets ec.
            if (ec != std::errc() || p != v.data() + v.size() || n < 0) {
                return engine::Failure("--frames needs a whole number of frames, not \"" + v + "\"");
            }
            options.Frames = n;
        } else if (flag == "--set") {
            if (!value(v)) return engine::Failure("--set needs NAME=VALUE");
            const auto eq = v.find('=');
            // The name must not be empty, but the value may be: "x=" stores an empty value, "=1"
            // fails.
            if (eq == std::string::npos || eq == 0) return engine::Failure("--set needs NAME=VALUE, not \"" + v + "\"");
            options.Sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else {
            // Quotes the argument as typed, including any "=value" already cut from flag.
            return engine::Failure("unknown option \"" + arguments[i] + "\" (see --help)");
        }
    }
    // Checked after the loop so that --fast may come before --headless.
    if (options.Fast && !options.Headless) return engine::Failure("--fast needs --headless");
    return options;
}

}  // namespace app
