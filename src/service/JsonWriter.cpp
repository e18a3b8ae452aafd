#include "service/JsonWriter.h"

#include <charconv>

namespace service {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t length = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t runStart = 0;
    size_t i = 0;
    auto flush = [&] { out.append(value.data() + runStart, i - runStart); };
    while (i < value.size()) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(value, i);
            if (length != 0) {
                i += length;
                continue;
            }
            flush();
            out.append("\xEF\xBF\xBD");
            ++i;
            runStart = i;
            continue;
        }
        flush();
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
    flush();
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

void JsonWriter::String(std::string_view value) {
    BeforeValue();
    AppendJsonString(_out, value);
}

void JsonWriter::Int(int64_t value) {
    BeforeValue();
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
