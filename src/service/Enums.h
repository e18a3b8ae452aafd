#pragma once
// The enumerations that records and app state share. They travel in JSON as their integer values,
// except OrderType, which is sent by name as a query value (OrderTypeName / ParseOrderType).

#include <cstdint>
#include <optional>
#include <string_view>

namespace service {

enum class Difficulty : int32_t { Beginner = 0, Medium = 1, Advance = 2 };
enum class VideoType : int32_t { Local = 0, Private = 1, Public = 2 };
enum class OrderType : int32_t { Category = 0, Index = 1, Latest = 2 };
enum class MyVideoSelectTab : int32_t { MyLiked = 0, MyCollected = 1, MySubscription = 2 };
enum class Pages : int32_t { Index = 0, Mine = 1 };
enum class RedirectFrom : int32_t { Unknown = 0, TipEnd = 1, ClassDetail = 2 };
enum class PlayModel : int32_t { Loop = 0, Order = 1, Random = 2 };
// There is no value 0.
enum class RecordType : int32_t { Screen = 1, Camera = 2 };
enum class AlignAt : int32_t { Center = 0, Bottom = 1, Top = 2 };
enum class MessageType : int32_t { System = 0, Task = 1, Custom = 2, Comment = 3, Feedback = 4 };

// Result codes of the sign-in provider, as carried in BridgeMessage::Code (a plain integer there).
enum class ErrCode : int32_t {
    ERR_OK = 0,
    ERR_COMM = -1,
    ERR_USER_CANCEL = -2,
    ERR_SENT_FAILED = -3,
    ERR_AUTH_DENIED = -4,
    ERR_UNSUPPORT = -5,
    ERR_BAN = -6,
};

// Which integers are values of an enumeration; readers refuse the others.
template <class E>
bool IsDefinedValue(int32_t value);

template <> inline bool IsDefinedValue<Difficulty>(int32_t v) { return v >= 0 && v <= 2; }
template <> inline bool IsDefinedValue<VideoType>(int32_t v) { return v >= 0 && v <= 2; }
template <> inline bool IsDefinedValue<OrderType>(int32_t v) { return v >= 0 && v <= 2; }
template <> inline bool IsDefinedValue<MyVideoSelectTab>(int32_t v) { return v >= 0 && v <= 2; }
template <> inline bool IsDefinedValue<Pages>(int32_t v) { return v >= 0 && v <= 1; }
template <> inline bool IsDefinedValue<RedirectFrom>(int32_t v) { return v >= 0 && v <= 2; }
template <> inline bool IsDefinedValue<PlayModel>(int32_t v) { return v >= 0 && v <= 2; }
template <> inline bool IsDefinedValue<RecordType>(int32_t v) { return v >= 1 && v <= 2; }
template <> inline bool IsDefinedValue<AlignAt>(int32_t v) { return v >= 0 && v <= 2; }
template <> inline bool IsDefinedValue<MessageType>(int32_t v) { return v >= 0 && v <= 4; }
template <> inline bool IsDefinedValue<ErrCode>(int32_t v) { return v >= -6 && v <= 0; }

// "Category", "Index" or "Latest": the text sent in a URL, never the number.
std::string_view OrderTypeName(OrderType type);
// Exact names only; anything else is nullopt.
std::optional<OrderType> ParseOrderType(std::string_view name);

}  // namespace service
