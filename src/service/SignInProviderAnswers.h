#pragma once
// The sign-in provider's own OAuth answers. The app's sign-in goes through its service and reads
// none of them; they are kept so that a stand-in provider can speak the same form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/Text.h"

namespace service {

struct ErrorResponse {
    Text errcode;
    Text errmsg;

    bool operator==(const ErrorResponse&) const = default;
};

struct AccessToken : ErrorResponse {
    // A secret: never logged.
    Text access_token;
    int32_t expires_in = 0;
    Text refresh_token;
    Text openid;
    Text scope;

    bool operator==(const AccessToken&) const = default;
};

struct UserInfo : ErrorResponse {
    Text openid;
    Text nickname;
    int32_t sex = 0;
    Text province;
    Text city;
    Text country;
    Text headimgurl;
    std::optional<std::vector<std::string>> privilege;
    Text unionid;

    bool operator==(const UserInfo&) const = default;
};

}  // namespace service
