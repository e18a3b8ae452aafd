#pragma once
// The signed-in user as the sign-in answer gives it and as User.json keeps it, with the app's local
// copy of the user's relations. The four lists are never null.

#include <vector>

#include "service/DateTime.h"
#include "service/Text.h"
#include "service/UserBasicInfo.h"
#include "service/Video.h"

namespace service {

struct User {
    Text Id;
    Text openid;
    Text Name;
    Text Image;
    // A secret: never logged or shown.
    Text AccessToken;
    DateTime LastLoginTime;
    bool IsNewUser = false;
    std::vector<Video> MyWorkoutList;
    std::vector<Video> Liked;
    std::vector<Video> MyFavorite;
    std::vector<UserBasicInfo> MySubscriptions;

    bool operator==(const User&) const = default;
};

}  // namespace service
