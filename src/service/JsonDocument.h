#pragma once
// A parsed JSON text held compactly for reading records out of it: strict RFC 8259 parsing (no
// comments, no trailing commas, UTF-8 checked), values kept in one array, texts pointing into the
// document's own copy of the input. It is the fast path under FromJson; nlohmann's DOM is several
// times slower for the catalogue's large lists.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/Result.h"

namespace service {

enum class JsonType : uint8_t { Null, Boolean, Integer, Float, String, Array, Object };

class JsonDocument;

// A handle on one value of a document; valid while the document lives.
class JsonValue {
public:
    // A handle on nothing; only for assigning to.
    JsonValue() = default;

    JsonType Type() const;
    bool IsNull() const { return Type() == JsonType::Null; }
    bool IsObject() const { return Type() == JsonType::Object; }
    bool IsArray() const { return Type() == JsonType::Array; }
    bool IsString() const { return Type() == JsonType::String; }

    bool AsBool() const;
    // For Integer values (fit in int64); FloatValue for Float ones.
    int64_t IntValue() const;
    double FloatValue() const;
    std::string_view AsString() const;
    // The number as it was written, for messages.
    std::string_view Literal() const;

    // Elements of an array or members of an object.
    size_t Size() const;

    class Iterator {
    public:
        JsonValue operator*() const { return JsonValue(_doc, _index); }
        Iterator& operator++();
        bool operator!=(const Iterator& other) const { return _index != other._index; }

    private:
        friend class JsonValue;
        Iterator(const JsonDocument* doc, uint32_t index) : _doc(doc), _index(index) {}
        const JsonDocument* _doc;
        uint32_t _index;
    };
    // Iterates the elements of an array or the member values of an object (MemberName gives names).
    Iterator begin() const;
    Iterator end() const;
    // The name under which this value is a member of an object ("" for others).
    std::string_view MemberName() const;

    // The member `name`: the exact name if present, else the first whose name equals it without
    // regard to ASCII case. Returns false when there is none.
    bool FindMember(std::string_view name, JsonValue& out) const;

private:
    friend class JsonDocument;
    JsonValue(const JsonDocument* doc, uint32_t index) : _doc(doc), _index(index) {}
    const JsonDocument* _doc = nullptr;
    uint32_t _index = 0;
};

class JsonDocument {
public:
    static constexpr int MaxDepth = 512;

    // Parses `text` (a leading UTF-8 byte-order mark is skipped). The message of a failure gives
    // the line and column.
    static Result<JsonDocument> Parse(std::string_view text);

    JsonValue Root() const { return JsonValue(this, 0); }

    JsonDocument(JsonDocument&&) = default;
    JsonDocument& operator=(JsonDocument&&) = default;

private:
    friend class JsonValue;
    friend class JsonParser;
    JsonDocument() = default;

    struct Node {
        JsonType Type = JsonType::Null;
        // Texts and member names live in _text (escape-free ones) or _decoded (from escapes).
        bool StringDecoded = false;
        bool NameDecoded = false;
        bool Bool = false;
        uint32_t StringOffset = 0;
        uint32_t StringLength = 0;
        uint32_t NameOffset = 0;
        uint32_t NameLength = 0;
        uint32_t FirstChild = 0;  // 0: none (the root is never a child)
        uint32_t NextSibling = 0;
        uint32_t Count = 0;
        union {
            int64_t Int;
            double Float;
        };
        Node() : Int(0) {}
    };

    std::string_view Slice(bool decoded, uint32_t offset, uint32_t length) const {
        return std::string_view(decoded ? _decoded : _text).substr(offset, length);
    }

    std::string _text;
    std::string _decoded;
    std::vector<Node> _nodes;
};

}  // namespace service
