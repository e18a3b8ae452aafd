/*
 * Appends JSON text straight to one string, with commas placed by a single flag. Each value,
 * opening bracket and key first goes through BeforeValue, which writes a comma unless _atStart is
 * set; opening brackets and keys set it, closing brackets clear it. The caller must pair each
 * Begin with its End and give each object member a key, as nothing here checks the nesting.
 */
#include "service/JsonWriter.h"

#include <charconv>

#include "service/Utf8.h"

namespace service {
namespace {

// 0: copied as it is; 1: escaped; 2: first byte of a multi-byte UTF-8 sequence (checked).
struct ByteClasses {
    unsigned char Class[256];
    // Filled at compile time; bytes not set here stay 0, 0x7F among them.
    constexpr ByteClasses() : Class{} {
        for (int c = 0; c < 0x20; ++c) Class[c] = 1;
        Class[static_cast<unsigned char>('"')] = 1;
        Class[static_cast<unsigned char>('\\')] = 1;
        for (int c = 0x80; c < 0x100; ++c) Class[c] = 2;
    }
};
constexpr ByteClasses Classes;

}  // namespace

// Copies unescaped stretches in one append each: runStart marks the first input byte not yet
// written and moves on only when something else was put out in place of a byte.
void AppendJsonString(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out.reserve(out.size() + value.size() + 2);
    out.push_back('"');
    const unsigned char* data = reinterpret_cast<const unsigned char*>(value.data());
    const size_t size = value.size();
    size_t runStart = 0;
    size_t i = 0;
    while (i < size) {
        const unsigned char kind = Classes.Class[data[i]];
        if (kind == 0) {
            ++i;
            continue;
        }
        if (kind == 2) {
            // Fast path for the common three-byte sequences (CJK text) that are plainly valid.
            const unsigned char c0 = data[i];
            // E0 and ED are left out because some of their second bytes are invalid (overlong
            // forms, surrogates); from E1 to EC any two continuation bytes are valid.
            if (c0 >= 0xE1 && c0 <= 0xEC && i + 2 < size && (data[i + 1] & 0xC0) == 0x80 &&
                (data[i + 2] & 0xC0) == 0x80) {
                i += 3;
                continue;
            }
            const size_t length = Utf8SequenceLength(value, i);
            if (length != 0) {
                i += length;
                continue;
            }
            out.append(value.data() + runStart, i - runStart);
            // U+FFFD replaces one byte and the scan resumes at the next, so two stray bytes give
            // two of them.
            out.append("\xEF\xBF\xBD");
            ++i;
            runStart = i;
            continue;
        }
        out.append(value.data() + runStart, i - runStart);
        const unsigned char c = data[i];
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
        ++i;
        runStart = i;
    }
    out.append(value.data() + runStart, size - runStart);
    out.push_back('"');
}

void JsonWriter::BeforeValue() {
    if (!_atStart) _out.push_back(',');
    _atStart = false;
}

void JsonWriter::BeginObject() {
    BeforeValue();
    _out.push_back('{');
    _atStart = true;
}

void JsonWriter::EndObject() {
    _out.push_back('}');
    // The object just ended is itself an element of what encloses it, so whatever follows needs a
    // comma.
    _atStart = false;
}

void JsonWriter::BeginArray() {
    BeforeValue();
    _out.push_back('[');
    _atStart = true;
}

void JsonWriter::EndArray() {
    _out.push_back(']');
    _atStart = false;
}

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    AppendJsonString(_out, name);
    _out.push_back(':');
    _atStart = true;
}

void JsonWriter::PlainKey(std::string_view name) {
    BeforeValue();
    _out.push_back('"');
    _out.append(name);
    _out.append("\":", 2);
    _atStart = true;
}

void JsonWriter::String(std::string_view value) {
    BeforeValue();
    AppendJsonString(_out, value);
}

void JsonWriter::Int(int64_t value) {
    BeforeValue();
    // The longest int64_t, -9223372036854775808, takes 20 characters, so to_chars cannot run out
    // of room.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    _out.append(buffer, end);
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    _out.append(value ? "true" : "false");
}

void JsonWriter::Null() {
    BeforeValue();
    _out.append("null");
}

void JsonWriter::Raw(std::string_view json) {
    BeforeValue();
    _out.append(json);
}

}  // namespace service
