#pragma once
// Small media files made with GStreamer at test time, in a temporary folder removed with the
// object: a few seconds of H.264/AAC video in MP4, Ogg Vorbis sound alone, a file that is not
// media at all.

#include <filesystem>
#include <string>

namespace testing_media {

class TestMedia {
public:
    TestMedia();
    ~TestMedia();
    TestMedia(const TestMedia&) = delete;
    TestMedia& operator=(const TestMedia&) = delete;

    const std::filesystem::path& Folder() const { return _folder; }
    // An MP4 of `seconds` at 30 frames per second with a sine tone. Made once per name.
    std::string Video(const std::string& name, int seconds, int width = 320, int height = 240);
    // Ogg Vorbis of `seconds` of audiotestsrc's `wave` (sine at 0.8 of full scale, silence, ...).
    std::string AudioOnly(const std::string& name, int seconds, const std::string& wave = "sine");
    std::string NotMedia(const std::string& name);

    // Runs a gst-launch description to its end; false (with the reason in `error`) on failure.
    static bool Run(const std::string& description, std::string* error = nullptr);

private:
    std::filesystem::path _folder;
};

}  // namespace testing_media
