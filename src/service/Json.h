#pragma once
// The JSON form of the records, request bodies and lists of them, as the app's files, its service
// and the response cache use it. ToJson writes every member, in the record's order, nulls as null,
// compact. FromJson reads with the lenient naming rules (exact name, then any letter case), ignores
// unknown members, and fails as a whole when a member has the wrong type, naming that member.
//
//   std::string text = service::ToJson(video);
//   service::Result<std::vector<service::Video>> list =
//       service::FromJson<std::vector<service::Video>>(body);
//
// Supported types: every record of service/RecordFields.h, std::vector of each, std::string,
// bool and int32_t. For other uses see service/JsonCodec.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/RecordFields.h"
#include "service/Result.h"

namespace service {

template <class T>
std::string ToJson(const T& value);

template <class T>
Result<T> FromJson(std::string_view text);

// The video picker's removal body: {"UserId":..,"VideoId":..}.
std::string ToJsonInPickerOrder(const VideoActionRequest& request);

#define STEPBACK_SERVICE_JSON_TYPE(T)                 \
    extern template std::string ToJson<T>(const T&);  \
    extern template Result<T> FromJson<T>(std::string_view);
#define STEPBACK_SERVICE_JSON_RECORD(T) \
    STEPBACK_SERVICE_JSON_TYPE(T)       \
    STEPBACK_SERVICE_JSON_TYPE(std::vector<T>)

STEPBACK_SERVICE_JSON_RECORD(UserBasicInfo)
STEPBACK_SERVICE_JSON_RECORD(Video)
STEPBACK_SERVICE_JSON_RECORD(Category)
STEPBACK_SERVICE_JSON_RECORD(Comment)
STEPBACK_SERVICE_JSON_RECORD(Reply)
STEPBACK_SERVICE_JSON_RECORD(UserDetail)
STEPBACK_SERVICE_JSON_RECORD(User)
STEPBACK_SERVICE_JSON_RECORD(LocalMp3)
STEPBACK_SERVICE_JSON_RECORD(AppData)
STEPBACK_SERVICE_JSON_RECORD(BridgeMessage)
STEPBACK_SERVICE_JSON_RECORD(ErrorResponse)
STEPBACK_SERVICE_JSON_RECORD(AccessToken)
STEPBACK_SERVICE_JSON_RECORD(UserInfo)
STEPBACK_SERVICE_JSON_RECORD(SubscriptionRequest)
STEPBACK_SERVICE_JSON_RECORD(VideoActionRequest)
STEPBACK_SERVICE_JSON_RECORD(CommentRequest)
STEPBACK_SERVICE_JSON_RECORD(ContentRequest)
STEPBACK_SERVICE_JSON_RECORD(DirectMessageRequest)
STEPBACK_SERVICE_JSON_RECORD(NewVideoRequest)
STEPBACK_SERVICE_JSON_RECORD(Message)
STEPBACK_SERVICE_JSON_RECORD(Cover)
STEPBACK_SERVICE_JSON_RECORD(CoverData)
STEPBACK_SERVICE_JSON_RECORD(VideoData)
STEPBACK_SERVICE_JSON_RECORD(DouYinVideo)
STEPBACK_SERVICE_JSON_TYPE(std::string)
STEPBACK_SERVICE_JSON_TYPE(std::vector<std::string>)
STEPBACK_SERVICE_JSON_TYPE(bool)
STEPBACK_SERVICE_JSON_TYPE(int32_t)

#undef STEPBACK_SERVICE_JSON_RECORD
#undef STEPBACK_SERVICE_JSON_TYPE

}  // namespace service
