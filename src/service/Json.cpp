/*
 * Holds the parts of JSON reading and writing that need not be in a header: error texts that name
 * the offending member, the readers for 32-bit integers and date-times, and the instantiations of
 * ToJson and FromJson. Readers pass down a chain of PathNode links, which is turned into text only
 * when an error has to be reported.
 */
#include "service/Json.h"

#include <cmath>
#include <limits>

#include "service/JsonCodec.h"

namespace service {
namespace json {
namespace {

void AppendPath(std::string& out, const PathNode* node) {
    if (node == nullptr) return;
    // Each node knows only its parent, so the recursion writes the outermost first. A member "a",
    // index 2 and member "b" give "a[2].b".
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
    switch (value.Type()) {
        case JsonType::Null: return "null";
        case JsonType::Object: return "an object";
        case JsonType::Array: return "a list";
        case JsonType::String: return "text";
        case JsonType::Boolean: return "a boolean";
        case JsonType::Integer: return "an integer";
        case JsonType::Float: return "a number";
    }
    return "an unknown value";
}

Failure WrongType(const PathNode* path, std::string_view expected, const Json& found) {
    return Fail("member " + PathText(path) + " must be " + std::string(expected) + ", not " +
                std::string(JsonTypeName(found)));
}

Result<int32_t> ReadInt32(const Json& value, const PathNode* path) {
    // The limits are 64-bit so that the comparison happens before anything is narrowed.
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    auto outOfRange = [&] {
        return Fail("member " + PathText(path) + ": " + std::string(value.Literal()) +
                    " is out of the 32-bit range");
    };
    switch (value.Type()) {
        case JsonType::Integer: {
            const int64_t n = value.IntValue();
            if (n < low || n > high) return outOfRange();
            return static_cast<int32_t>(n);
        }
        case JsonType::Float: {
            // A whole number written with a fraction or exponent (3.0, 1e3) is still that integer.
            const double d = value.FloatValue();
            if (!std::isfinite(d) || std::floor(d) != d)
                return Fail("member " + PathText(path) + " must be an integer, not " +
                            std::string(value.Literal()));
            // The range must be checked before the cast, because converting a double that does not
            // fit is undefined behaviour.
            if (d < static_cast<double>(low) || d > static_cast<double>(high)) return outOfRange();
            return static_cast<int32_t>(d);
        }
        default: return WrongType(path, "an integer", value);
    }
}

Result<void> Codec<DateTime>::Read(const Json& value, DateTime& out, const PathNode* path) {
    // Null counts as success and leaves out as the caller set it.
    if (value.IsNull()) return {};
    if (!value.IsString()) return WrongType(path, "a date-time text", value);
    auto parsed = DateTime::Parse(value.AsString());
    if (!parsed) return Fail("member " + PathText(path) + ": " + parsed.Error());
    out = parsed.Value();
    return {};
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

// Members appear in the order of the Key calls, UserId before VideoId, so the calls must not be
// swapped.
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

// The templates are defined in this source file, so other sources can link only against the types
// instantiated here.
#define STEPBACK_SERVICE_JSON_TYPE(T)          \
    template std::string ToJson<T>(const T&);  \
    template Result<T> FromJson<T>(std::string_view);
// A record is also instantiated as a list of itself.
#define STEPBACK_SERVICE_JSON_RECORD(T) \
    STEPBACK_SERVICE_JSON_TYPE(T)       \
    STEPBACK_SERVICE_JSON_TYPE(std::vector<T>)
// The type list applies the first macro to records and the second to types that need no list form;
// a new type has to be added to that list.
STEPBACK_SERVICE_JSON_TYPES(STEPBACK_SERVICE_JSON_RECORD, STEPBACK_SERVICE_JSON_TYPE)
#undef STEPBACK_SERVICE_JSON_RECORD
#undef STEPBACK_SERVICE_JSON_TYPE

}  // namespace service
