#pragma once
// A person as shown beside a video, a comment or a subscription.

#include "service/Text.h"

namespace service {

struct UserBasicInfo {
    Text Id;
    Text Name;
    Text Image;

    bool operator==(const UserBasicInfo&) const = default;
};

}  // namespace service
