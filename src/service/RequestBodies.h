#pragma once
// The small JSON bodies the app sends to its service. Members are written in declaration order;
// the video picker's removal writes its VideoActionRequest with UserId first (ToJsonInPickerOrder).

#include <cstdint>

#include "service/Enums.h"
#include "service/Text.h"

namespace service {

struct SubscriptionRequest {
    Text MySubscriptionId;
    Text UserId;

    bool operator==(const SubscriptionRequest&) const = default;
};

struct VideoActionRequest {
    Text VideoId;
    Text UserId;

    bool operator==(const VideoActionRequest&) const = default;
};

struct CommentRequest {
    Text CreatorId;
    Text Message;

    bool operator==(const CommentRequest&) const = default;
};

struct ContentRequest {
    Text CreatorId;
    Text Content;

    bool operator==(const ContentRequest&) const = default;
};

struct DirectMessageRequest {
    Text CreatorId;
    Text ReceiverId;
    Text Content;

    bool operator==(const DirectMessageRequest&) const = default;
};

struct NewVideoRequest {
    Text CreatorId;
    Text Url;
    Text ImageUrl;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t VideoLength = 0;
    VideoType Type = VideoType::Local;

    bool operator==(const NewVideoRequest&) const = default;
};

}  // namespace service
