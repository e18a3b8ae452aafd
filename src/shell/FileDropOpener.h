#pragma once
// What a file dropped on the window does: a video opens the practice screen "DelayCamera" with it,
// a music file the music practice screen "DelayCameraAudio", at once and whether or not anyone is
// signed in. A practice screen already open (in its countdown or not) is closed first, and the new
// one opens once it has gone, so the old screen's clean-up cannot undo the new hand-over. Anything
// else, or a path that is no readable file, gets a toast that says so and changes nothing. The
// last of several files dropped together wins.
//
//   shell::FileDropOpener::Install(app, platform::MediaFileProbe::Probe);

#include <functional>
#include <string>

#include "platform/MediaFileKind.h"

namespace engine {
class App;
}

namespace shell {

class FileDropOpener {
public:
    // Tells what the file at a path holds (by its content).
    using Probe = std::function<platform::MediaFileKind(const std::string& path)>;

    // Answers every file dropped on `app` from now on, for the app's life.
    static void Install(engine::App& app, Probe probe);
    // Answers one dropped file whose kind is known (what a drop does after the probe).
    static void Open(const std::string& path, platform::MediaFileKind kind);

    // The toasts.
    static std::string MissingText(const std::string& path);
    static std::string NotMediaText(const std::string& path);
};

}  // namespace shell
