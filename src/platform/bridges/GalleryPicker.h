#pragma once
// The phone's gallery plug-in on the desktop: pick one video or audio file. The answer is the
// chosen file's absolute path, or null (nullopt) when the user cancelled or no chooser could run;
// it arrives later on the main thread. Choosers, first that works: a path set for the next pick
// (`--pick FILE`, for scripts), the XDG desktop portal's file chooser when a portal is running,
// else zenity or kdialog when installed.
//
// Implements: the gallery pick with its title and MIME filter. Not: the phone's media library, the
// permission state the phone's plug-in returns (always "granted" here, only logged).

#include <functional>
#include <optional>
#include <string>

namespace platform {

class GalleryPicker {
public:
    using Callback = std::function<void(std::optional<std::string> path)>;
    // Shows a chooser; calls `done` exactly once.
    using Chooser = std::function<void(const std::string& title, const std::string& mime, Callback done)>;

    static void PickVideo(Callback done) { Pick("Select a video", "video/*", std::move(done)); }
    static void PickAudio(Callback done) { Pick("", "audio/*", std::move(done)); }
    static void Pick(const std::string& title, const std::string& mime, Callback done);

    // The next pick answers `path` (made absolute) without showing anything.
    static void SetNextPick(std::string path);
    // Replaces the desktop choosers (tests); an empty function restores them.
    static void SetChooser(Chooser chooser);

    // The choosers themselves.
    static bool PortalRunning();
    static void PickWithPortal(const std::string& title, const std::string& mime, Callback done);
    // zenity, else kdialog; false (and `done` not called) when neither is installed.
    static bool PickWithCommand(const std::string& title, const std::string& mime, Callback done);
    // The file name patterns zenity filters by for a MIME filter such as "video/*".
    static std::string PatternsFor(const std::string& mime);

private:
    inline static std::optional<std::string> _nextPick;
    inline static Chooser _chooser;
};

}  // namespace platform
