#pragma once
// What a file on disk holds, as far as the practice screens care: a video (pictures, with or
// without sound), audio alone, something else, or no readable file at all.

namespace platform {

enum class MediaFileKind { Missing, Video, Audio, Other };

}  // namespace platform
