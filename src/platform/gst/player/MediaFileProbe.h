#pragma once
// Tells a video file from a music file by its content, with GStreamer's type finders on the
// file's first bytes (after a leading ID3v2 tag, which music files often carry), the file's
// extension only breaking ties between finders. Reads at most 64 KiB; quick enough for the main
// thread.
//
//   platform::MediaFileKind kind = platform::MediaFileProbe::Probe("/home/me/song.mp3");  // Audio

#include <string>
#include <string_view>

#include "platform/MediaFileKind.h"

namespace platform {

class MediaFileProbe {
public:
    // Missing when the path is not a regular file that can be read; Other when no type finder
    // knows the content, or it is neither sound nor pictures (text, images, archives).
    static MediaFileKind Probe(const std::string& path);
    // The kind of a type finder's answer (the media type of its caps, such as "video/quicktime")
    // for a file with `extension` (lower case, without the dot).
    static MediaFileKind KindOfMediaType(std::string_view mediaType, std::string_view extension);
};

}  // namespace platform
