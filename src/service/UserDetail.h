#pragma once
// A creator's public page: their videos, fans and subscriptions. LikeCount is computed from the
// videos; it is written with the record and never read back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/Text.h"
#include "service/Video.h"

namespace service {

struct UserDetail {
    std::vector<Video> Videos;
    Text Id;
    Text Image;
    Text Name;
    std::optional<std::vector<std::string>> Fans;
    std::optional<std::vector<std::string>> MySubscriptions;

    // The sum of Liked over Videos (saturating, so a hostile answer cannot overflow it).
    int32_t LikeCount() const {
        int64_t sum = 0;
        for (const Video& video : Videos) sum += video.Liked;
        if (sum > INT32_MAX) return INT32_MAX;
        if (sum < INT32_MIN) return INT32_MIN;
        return static_cast<int32_t>(sum);
    }

    bool operator==(const UserDetail&) const = default;
};

}  // namespace service
