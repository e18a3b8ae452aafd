#pragma once
// The short-video link parser's answer: the video's id, its cover pictures and its video
// addresses. Only the members the link import reads are kept; the parser may send more.

#include <optional>
#include <string>
#include <vector>

#include "service/Text.h"

namespace service {

struct Cover {
    // Addresses of the same picture; the first is used.
    std::optional<std::vector<std::string>> url_list;

    bool operator==(const Cover&) const = default;
};

struct CoverData {
    std::optional<service::Cover> cover;
    std::optional<service::Cover> origin_cover;

    bool operator==(const CoverData&) const = default;
};

struct VideoData {
    Text wm_video_url;
    Text wm_video_url_HQ;
    Text nwm_video_url;
    Text nwm_video_url_HQ;

    bool operator==(const VideoData&) const = default;
};

struct DouYinVideo {
    Text aweme_id;
    std::optional<CoverData> cover_data;
    std::optional<VideoData> video_data;

    bool operator==(const DouYinVideo&) const = default;
};

}  // namespace service
