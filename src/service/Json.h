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

// Every type ToJson and FromJson are built for, once: RECORD(T) stands for T and std::vector<T>.
// Json.cpp instantiates them, this header declares them.
#define STEPBACK_SERVICE_JSON_TYPES(RECORD, TYPE) \
    RECORD(UserBasicInfo) \
    RECORD(Video) \
    RECORD(Category) \
    RECORD(Comment) \
    RECORD(Reply) \
    RECORD(UserDetail) \
    RECORD(User) \
    RECORD(LocalMp3) \
    RECORD(AppData) \
    RECORD(BridgeMessage) \
    RECORD(ErrorResponse) \
    RECORD(AccessToken) \
    RECORD(UserInfo) \
    RECORD(SubscriptionRequest) \
    RECORD(VideoActionRequest) \
    RECORD(CommentRequest) \
    RECORD(ContentRequest) \
    RECORD(DirectMessageRequest) \
    RECORD(NewVideoRequest) \
    RECORD(Message) \
    RECORD(Cover) \
    RECORD(CoverData) \
    RECORD(VideoData) \
    RECORD(DouYinVideo) \
    TYPE(std::string) \
    TYPE(std::vector<std::string>) \
    TYPE(bool) \
    TYPE(int32_t)

#define STEPBACK_SERVICE_JSON_TYPE(T)                 \
    extern template std::string ToJson<T>(const T&);  \
    extern template Result<T> FromJson<T>(std::string_view);
#define STEPBACK_SERVICE_JSON_RECORD(T) \
    STEPBACK_SERVICE_JSON_TYPE(T)       \
    STEPBACK_SERVICE_JSON_TYPE(std::vector<T>)
STEPBACK_SERVICE_JSON_TYPES(STEPBACK_SERVICE_JSON_RECORD, STEPBACK_SERVICE_JSON_TYPE)
#undef STEPBACK_SERVICE_JSON_RECORD
#undef STEPBACK_SERVICE_JSON_TYPE

}  // namespace service
