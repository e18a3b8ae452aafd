#pragma once
// Where recordings go and what they are called. The folder is the recordings_dir setting when it
// is set, else the XDG videos directory + "/Stepback"; a file is named from the local date and time
// of its start ("Stepback_2026-12-23_13-09-26.mp4"), with "_2", "_3", ... when that name is taken.

#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "engine/Result.h"

namespace platform {

class RecordingFolder {
public:
    using Environment = std::map<std::string, std::string, std::less<>>;

    // The process's HOME, XDG_CONFIG_HOME and XDG_VIDEOS_DIR (the variables the rules below read).
    static Environment ProcessEnvironment();
    // XDG_VIDEOS_DIR from the environment, else from $XDG_CONFIG_HOME/user-dirs.dirs (default
    // ~/.config/user-dirs.dirs), else $HOME/Videos.
    static std::string VideosDirectory(const Environment& env);
    // `configured` when it is not empty, else VideosDirectory(env) + "/Stepback".
    static std::string Resolve(const std::string& configured, const Environment& env);

    // Makes `folder` (and its parents) when missing and creates a new empty file in it named from
    // the local time `start`; the name is taken atomically, so two recordings starting within the same
    // second get two files. The error is a sentence naming the folder and the reason.
    static engine::Result<std::string> ReserveFile(const std::string& folder, std::time_t start);
};

}  // namespace platform
