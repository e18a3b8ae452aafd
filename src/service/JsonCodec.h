#pragma once
// The generic JSON reader and writer behind ToJson/FromJson, for code that needs more than the
// ready-made forms of service/Json.h: reading from an already parsed JsonDocument, writing a
// record into a larger document, or giving another folder's records (with their own RecordTraits)
// the same rules. Reading matches member names exactly first and then without regard to ASCII
// case, ignores unknown members, keeps defaults for absent ones, and fails on the first member of
// the wrong JSON type with an error that names it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "service/DateTime.h"
#include "service/Enums.h"
#include "service/JsonDocument.h"
#include "service/JsonWriter.h"
#include "service/RecordFields.h"
#include "service/Result.h"

namespace service::json {

using Json = JsonValue;

// One step of the way from the top of a document to the member being read, kept on the stack so
// that a path is only spelled out when something fails.
struct PathNode {
    const PathNode* Parent = nullptr;
    std::string_view Name;
    int64_t Index = -1;
};

// "Creator.Name", "[3].Creator.Name", or "(top level)".
std::string PathText(const PathNode* node);
// "text", "number", "object", ... as a message names a JSON value's type.
std::string_view JsonTypeName(const Json& value);
Failure WrongType(const PathNode* path, std::string_view expected, const Json& found);

template <class E>
constexpr std::string_view EnumName() {
    if constexpr (std::is_same_v<E, Difficulty>) return "Difficulty";
    else if constexpr (std::is_same_v<E, VideoType>) return "VideoType";
    else if constexpr (std::is_same_v<E, OrderType>) return "OrderType";
    else if constexpr (std::is_same_v<E, MyVideoSelectTab>) return "MyVideoSelectTab";
    else if constexpr (std::is_same_v<E, Pages>) return "Pages";
    else if constexpr (std::is_same_v<E, RedirectFrom>) return "RedirectFrom";
    else if constexpr (std::is_same_v<E, PlayModel>) return "PlayModel";
    else if constexpr (std::is_same_v<E, RecordType>) return "RecordType";
    else if constexpr (std::is_same_v<E, AlignAt>) return "AlignAt";
    else if constexpr (std::is_same_v<E, MessageType>) return "MessageType";
    else if constexpr (std::is_same_v<E, ErrCode>) return "ErrCode";
    else return "enumeration";
}

Result<int32_t> ReadInt32(const Json& value, const PathNode* path);

template <class T, class Enable = void>
struct Codec;

template <>
struct Codec<std::string> {
    static std::string DisplayName() { return "text"; }
    static Result<void> Read(const Json& value, std::string& out, const PathNode* path) {
        if (!value.IsString()) return WrongType(path, "text", value);
        out.assign(value.AsString());
        return {};
    }
    static void Write(JsonWriter& w, const std::string& value) { w.String(value); }
};

// Numbers, booleans and date-times are values: a JSON null for them keeps the default.
template <>
struct Codec<int32_t> {
    static std::string DisplayName() { return "integer"; }
    static Result<void> Read(const Json& value, int32_t& out, const PathNode* path) {
        if (value.IsNull()) return {};
        auto n = ReadInt32(value, path);
        if (!n) return Fail(n.Error());
        out = n.Value();
        return {};
    }
    static void Write(JsonWriter& w, int32_t value) { w.Int(value); }
};

template <>
struct Codec<bool> {
    static std::string DisplayName() { return "boolean"; }
    static Result<void> Read(const Json& value, bool& out, const PathNode* path) {
        if (value.IsNull()) return {};
        if (value.Type() != JsonType::Boolean) return WrongType(path, "a boolean", value);
        out = value.AsBool();
        return {};
    }
    static void Write(JsonWriter& w, bool value) { w.Bool(value); }
};

template <>
struct Codec<DateTime> {
    static std::string DisplayName() { return "date-time"; }
    static Result<void> Read(const Json& value, DateTime& out, const PathNode* path);
    static void Write(JsonWriter& w, const DateTime& value) { w.String(value.ToIsoString()); }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string DisplayName() { return std::string(EnumName<E>()); }
    static Result<void> Read(const Json& value, E& out, const PathNode* path) {
        if (value.IsNull()) return {};
        auto n = ReadInt32(value, path);
        if (!n) return Fail(n.Error());
        if (!IsDefinedValue<E>(n.Value()))
            return Fail("member " + PathText(path) + ": " + std::to_string(n.Value()) +
                        " is not a value of " + std::string(EnumName<E>()));
        out = static_cast<E>(n.Value());
        return {};
    }
    static void Write(JsonWriter& w, E value) { w.Int(static_cast<int32_t>(value)); }
};

// Null reads as "no value" for anything that may be null: texts, records, lists of defaulted-null
// members.
template <class T>
struct Codec<std::optional<T>> {
    static std::string DisplayName() { return Codec<T>::DisplayName(); }
    static Result<void> Read(const Json& value, std::optional<T>& out, const PathNode* path) {
        if (value.IsNull()) {
            out.reset();
            return {};
        }
        T item{};
        auto r = Codec<T>::Read(value, item, path);
        if (!r) return r;
        out = std::move(item);
        return {};
    }
    static void Write(JsonWriter& w, const std::optional<T>& value) {
        if (value) Codec<T>::Write(w, *value);
        else w.Null();
    }
};

// A list member that is never null: JSON null reads as an empty list. A null element is refused.
template <class T>
struct Codec<std::vector<T>> {
    static std::string DisplayName() { return "list of " + Codec<T>::DisplayName(); }
    static Result<void> Read(const Json& value, std::vector<T>& out, const PathNode* path) {
        out.clear();
        if (value.IsNull()) return {};
        if (!value.IsArray()) return WrongType(path, "a list", value);
        out.reserve(value.Size());
        int64_t index = 0;
        for (const Json element : value) {
            PathNode node{path, {}, index++};
            if (element.IsNull()) return WrongType(&node, Codec<T>::DisplayName(), element);
            T item{};
            auto r = Codec<T>::Read(element, item, &node);
            if (!r) return r;
            out.push_back(std::move(item));
        }
        return {};
    }
    static void Write(JsonWriter& w, const std::vector<T>& value) {
        // For long lists, the first elements tell about how much room the rest will need, which
        // spares the text most of its growing copies.
        constexpr size_t sample = 16;
        const size_t start = w.Size();
        w.BeginArray();
        size_t index = 0;
        for (const T& item : value) {
            Codec<T>::Write(w, item);
            if (++index == sample && value.size() > 4 * sample) {
                const size_t perItem = (w.Size() - start) / sample + 1;
                w.Reserve(w.Size() + perItem * (value.size() - sample) * 9 / 8);
            }
        }
        w.EndArray();
    }
};

template <class R>
struct FieldReader {
    const Json Object;
    const PathNode* Path;
    Result<void> Outcome;

    template <class F>
    void operator()(std::string_view name, F& member) {
        if (!Outcome) return;
        Json value;
        if (!Object.FindMember(name, value)) return;
        PathNode node{Path, name, -1};
        Outcome = Codec<F>::Read(value, member, &node);
    }
    template <class G>
    void WriteOnly(std::string_view, G&&) {}
};

struct FieldWriter {
    JsonWriter& Writer;

    template <class F>
    void operator()(std::string_view name, const F& member) {
        Writer.PlainKey(name);
        Codec<F>::Write(Writer, member);
    }
    template <class G>
    void WriteOnly(std::string_view name, G&& getter) {
        Writer.PlainKey(name);
        Codec<std::decay_t<decltype(getter())>>::Write(Writer, getter());
    }
};

template <class R>
struct Codec<R, std::enable_if_t<JsonRecord<R>>> {
    static std::string DisplayName() { return std::string(RecordTraits<R>::Name); }
    static Result<void> Read(const Json& value, R& out, const PathNode* path) {
        if (!value.IsObject()) return WrongType(path, "an object", value);
        FieldReader<R> reader{value, path, {}};
        RecordTraits<R>::Fields(reader, out);
        return reader.Outcome;
    }
    static void Write(JsonWriter& w, const R& value) {
        w.BeginObject();
        FieldWriter writer{w};
        RecordTraits<R>::Fields(writer, value);
        w.EndObject();
    }
};

// Reads `value` into `out`; on failure `out` may be partly filled and the message names the member.
template <class T>
Result<void> ReadJson(const Json& value, T& out) {
    return Codec<T>::Read(value, out, nullptr);
}

template <class T>
void WriteJson(JsonWriter& w, const T& value) {
    Codec<T>::Write(w, value);
}

template <class T>
Result<T> ParseInto(std::string_view text) {
    auto parsed = JsonDocument::Parse(text);
    if (!parsed) return Fail("cannot read " + Codec<T>::DisplayName() + ": " + parsed.Error());
    T out{};
    auto r = Codec<T>::Read(parsed.Value().Root(), out, nullptr);
    if (!r) return Fail("cannot read " + Codec<T>::DisplayName() + ": " + r.Error());
    return out;
}

template <class T>
std::string Write(const T& value) {
    // Large texts (a user with long lists) are written again and again at about the same size;
    // starting from the last size spares the growing string its copies and fresh pages.
    static thread_local size_t lastSize = 0;
    JsonWriter w;
    if (lastSize > 4096) w.Reserve(lastSize + lastSize / 8);
    Codec<T>::Write(w, value);
    lastSize = w.Text().size();
    return w.Take();
}

}  // namespace service::json
