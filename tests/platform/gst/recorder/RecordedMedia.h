#pragma once
// Looks at a recorded file the way a player would: gst-discoverer's view (duration, streams, caps)
// and a full decode of its pictures, so a test sees whether the file really plays.

#include <cstdint>
#include <string>
#include <vector>

namespace recorder_test {

struct RecordedMedia {
    bool Discovered = false;  // gst-discoverer read the file
    std::string Error;        // why it did not
    double Duration = 0;      // seconds
    int Width = 0;
    int Height = 0;
    std::string VideoCodec;   // caps name, "video/x-h264"
    std::string Profile;      // H.264 profile from the caps ("constrained-baseline", "high-4:4:4", ...)
    bool HasAudio = false;
    std::string AudioCodec;   // caps name, "audio/mpeg"
    int AudioVersion = 0;     // mpegversion: 4 for AAC
    int DecodedPictures = -1; // pictures decoded to the end; -1 when decoding failed

    static RecordedMedia Inspect(const std::string& path);
    // The file's first decoded picture as packed RGBA (empty when none decodes); its size in the
    // two out-parameters.
    static std::vector<std::uint8_t> FirstPicture(const std::string& path, int& width, int& height);
    // The same for the file's last picture (every picture is decoded to reach it).
    static std::vector<std::uint8_t> LastPicture(const std::string& path, int& width, int& height);
};

}  // namespace recorder_test
