#pragma once
// The `stepback` binary's command line. Settings flags (--settings FILE, --set name=value,
// --print-settings) are collected here and handed to the settings; the rest steer the run.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Result.h"

namespace app {

struct AppOptions {
    bool Headless = false;            // no window: offscreen drawing, manual clock
    bool Fast = false;                // headless: step frames as fast as possible, not in real time
    std::string Open;                 // scene loaded on top at start
    std::optional<double> Seconds;    // run this long (app clock), then exit
    std::optional<long> Frames;       // run this many frames, then exit
    std::string Screenshot;           // write the last frame here on exit
    std::string Script;               // automation script
    std::string Pick;                 // the next gallery pick answers this file
    std::string SignIn;               // sign-ins complete automatically as this user name
    std::string SettingsFile;
    std::vector<std::pair<std::string, std::string>> Sets;  // --set name=value, in order
    bool PrintSettings = false;
    bool Help = false;

    static engine::Result<AppOptions> Parse(const std::vector<std::string>& arguments);
    static const char* Usage();
};

}  // namespace app
