#pragma once
// A workout video of the catalogue or of the user's own list. Membership of a video in a list is
// decided by equal Id texts (SameId), never by object identity.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/Enums.h"
#include "service/Text.h"
#include "service/UserBasicInfo.h"

namespace service {

struct Video {
    Text Id;
    std::optional<UserBasicInfo> Creator;
    Text Title;
    Text ShortDescription;
    Text Description;
    // An HTTP(S) address, or for a video added from a phone the absolute path of the file.
    Text Url;
    // A cover address beginning with "http", or the absolute path of a local image.
    Text ImageUrl;
    int32_t Width = 0;
    int32_t Height = 0;
    Text CategoryName;
    Text CategoryId;
    int32_t VideoLengthInSecond = 0;
    service::Difficulty Difficulty = service::Difficulty::Beginner;
    VideoType Type = VideoType::Local;
    int32_t Liked = 0;
    int32_t Favorited = 0;
    int32_t Comments = 0;
    std::optional<std::vector<std::string>> Tags;

    bool operator==(const Video&) const = default;
};

// True when both ids are set and equal; two videos without an id are not the same video.
inline bool SameId(const Text& a, const Text& b) { return a && b && *a == *b; }

}  // namespace service
