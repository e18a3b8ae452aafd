#include "service/Json.h"

#include <cmath>
#include <limits>

#include "service/JsonCodec.h"

namespace service {
namespace json {
namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void AppendPath(std::string& out, const PathNode* node) {
    if (node == nullptr) return;
    AppendPath(out, node->Parent);
    if (node->Index >= 0) {
        out += '[';
        out += std::to_string(node->Index);
        out += ']';
    } else {
        if (!out.empty()) out += '.';
        out.append(node->Name);
    }
}

}  // namespace

std::string PathText(const PathNode* node) {
    std::string out;
    AppendPath(out, node);
    return out.empty() ? "(top level)" : out;
}

std::string_view JsonTypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "a list";
        case Json::value_t::string: return "text";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number";
        default: return "an unknown value";
    }
}

Failure WrongType(const PathNode* path, std::string_view expected, const Json& found) {
    return Fail("member " + PathText(path) + " must be " + std::string(expected) + ", not " +
                std::string(JsonTypeName(found)));
}

const Json* FindMember(const Json& object, std::string_view name) {
    const auto& members = object.get_ref<const Json::object_t&>();
    if (auto exact = members.find(name); exact != members.end()) return &exact->second;
    for (const auto& [key, value] : members) {
        if (EqualsIgnoringAsciiCase(key, name)) return &value;
    }
    return nullptr;
}

Result<int32_t> ReadInt32(const Json& value, const PathNode* path) {
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    auto outOfRange = [&] {
        return Fail("member " + PathText(path) + ": " + value.dump() + " is out of the 32-bit range");
    };
    switch (value.type()) {
        case Json::value_t::number_integer: {
            const int64_t n = value.get<int64_t>();
            if (n < low || n > high) return outOfRange();
            return static_cast<int32_t>(n);
        }
        case Json::value_t::number_unsigned: {
            const uint64_t n = value.get<uint64_t>();
            if (n > static_cast<uint64_t>(high)) return outOfRange();
            return static_cast<int32_t>(n);
        }
        case Json::value_t::number_float: {
            // A whole number written with a fraction or exponent (3.0, 1e3) is still that integer.
            const double d = value.get<double>();
            if (!std::isfinite(d) || std::floor(d) != d)
                return Fail("member " + PathText(path) + " must be an integer, not " + value.dump());
            if (d < static_cast<double>(low) || d > static_cast<double>(high)) return outOfRange();
            return static_cast<int32_t>(d);
        }
        default: return WrongType(path, "an integer", value);
    }
}

Result<void> Codec<DateTime>::Read(const Json& value, DateTime& out, const PathNode* path) {
    if (value.is_null()) return {};
    if (!value.is_string()) return WrongType(path, "a date-time text", value);
    auto parsed = DateTime::Parse(value.get_ref<const std::string&>());
    if (!parsed) return Fail("member " + PathText(path) + ": " + parsed.Error());
    out = parsed.Value();
    return {};
}

Result<Json> ParseJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        // e.what() starts with the library's "[json.exception.parse_error.101] " tag.
        std::string message = e.what();
        if (auto at = message.find("] "); at != std::string::npos) message.erase(0, at + 2);
        return Fail("not valid JSON: " + message);
    } catch (const std::exception& e) {
        return Fail(std::string("not valid JSON: ") + e.what());
    }
}

}  // namespace json

template <class T>
std::string ToJson(const T& value) {
    return json::Write(value);
}

template <class T>
Result<T> FromJson(std::string_view text) {
    return json::ParseInto<T>(text);
}

std::string ToJsonInPickerOrder(const VideoActionRequest& request) {
    JsonWriter w;
    w.BeginObject();
    w.Key("UserId");
    json::WriteJson(w, request.UserId);
    w.Key("VideoId");
    json::WriteJson(w, request.VideoId);
    w.EndObject();
    return w.Take();
}

#define STEPBACK_SERVICE_JSON_TYPE(T)          \
    template std::string ToJson<T>(const T&);  \
    template Result<T> FromJson<T>(std::string_view);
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

}  // namespace service
