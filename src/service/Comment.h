#pragma once
// A comment under a video.

#include <optional>

#include "service/DateTime.h"
#include "service/Text.h"
#include "service/UserBasicInfo.h"

namespace service {

struct Comment {
    Text Id;
    std::optional<UserBasicInfo> Creator;
    DateTime Created;
    Text Message;

    bool operator==(const Comment&) const = default;
};

}  // namespace service
