/*
 * Parses JSON text into a flat vector of nodes that JsonValue walks. Parse copies the text into
 * the document, then a JsonParser descends through it recursively, linking nodes by index: a
 * container points at its first child, a child at its next sibling. The root is node 0 and never a
 * child, so index 0 means "none" in both links. Strings and names are offsets into the text, or
 * into a second buffer when they held escapes. A JsonValue is a document pointer plus an index, so
 * the document must outlive it and stay put.
 */
#include "service/JsonDocument.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/Assert.h"
#include "service/AsciiText.h"
#include "service/Utf8.h"

namespace service {

// Parsing methods start at _pos and leave it just past what they consumed; on failure they set
// _error and return false, which callers pass straight up. Nodes are passed by index because
// NewNode may reallocate _nodes: a Node reference held across a nested ParseValue would dangle.
class JsonParser {
public:
    // _s views doc._text, so the text must be assigned before the parser is made and must not
    // change while it runs.
    explicit JsonParser(JsonDocument& doc) : _doc(doc), _s(doc._text) {}

    Result<void> Run() {
        // A leading UTF-8 byte order mark is stepped over, not cut off, so offsets still count
        // from the start of _text.
        if (_s.size() >= 3 && _s.compare(0, 3, "\xEF\xBB\xBF") == 0) _pos = 3;
        // Offsets and node indexes are stored as uint32_t. Nodes cannot outnumber the bytes of
        // text by more than the root, so this bound keeps both in range.
        if (_s.size() > UINT32_MAX / 2) return Fail("not valid JSON: the text is too large");
        // A guess of one node per 16 bytes: 1600 bytes of text reserve 104 nodes. Denser text
        // still makes the vector grow.
        _doc._nodes.reserve(_s.size() / 16 + 4);
        // ParseValue fills a node that already exists, so the root has to be added before the
        // descent starts.
        _doc._nodes.emplace_back();
        SkipSpace();
        if (!ParseValue(0, 0)) return Fail(_error);
        SkipSpace();
        if (_pos != _s.size()) {
            SetError("unexpected text after the end of the JSON value");
            return Fail(_error);
        }
        return {};
    }

private:
    using Node = JsonDocument::Node;

    void SetError(std::string_view what) {
        if (!_error.empty()) return;
        size_t line = 1, column = 1;
        for (size_t i = 0; i < _pos && i < _s.size(); ++i) {
            if (_s[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        _error = "not valid JSON at line " + std::to_string(line) + ", column " +
                 std::to_string(column) + ": " + std::string(what);
    }

    void SkipSpace() {
        while (_pos < _s.size()) {
            const char c = _s[_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
            ++_pos;
        }
    }

    bool Literal(std::string_view word) {
        // compare shortens its range at the end of the text, so a cut-off "tru" simply differs.
        // What follows the word is left to the caller: in "[truex]" the list then refuses the "x".
        if (_s.compare(_pos, word.size(), word) != 0) {
            SetError("unknown word (expected a value)");
            return false;
        }
        _pos += word.size();
        return true;
    }

    // Parses the value at _pos into node `index`.
    bool ParseValue(uint32_t index, int depth) {
        if (_pos >= _s.size()) {
            SetError("unexpected end of text (expected a value)");
            return false;
        }
        const char c = _s[_pos];
        switch (c) {
            case '{': return ParseObject(index, depth);
            case '[': return ParseArray(index, depth);
            case '"': {
                bool decoded = false;
                uint32_t offset = 0, length = 0;
                if (!ParseString(decoded, offset, length)) return false;
                Node& n = _doc._nodes[index];
                n.Type = JsonType::String;
                n.StringDecoded = decoded;
                n.StringOffset = offset;
                n.StringLength = length;
                return true;
            }
            case 't':
                if (!Literal("true")) return false;
                _doc._nodes[index].Type = JsonType::Boolean;
                _doc._nodes[index].Bool = true;
                return true;
            case 'f':
                if (!Literal("false")) return false;
                _doc._nodes[index].Type = JsonType::Boolean;
                return true;
            case 'n':
                if (!Literal("null")) return false;
                _doc._nodes[index].Type = JsonType::Null;
                return true;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(index);
                SetError("unexpected character (expected a value)");
                return false;
        }
    }

    // Checks the JSON grammar by hand first, because from_chars alone would accept forms such as
    // "01" or "1.". A fraction or exponent makes the number a Float even when its value is whole,
    // as in "1.0" or "1e2".
    bool ParseNumber(uint32_t index) {
        const size_t start = _pos;
        bool isFloat = false;
        auto digit = [&] { return _pos < _s.size() && _s[_pos] >= '0' && _s[_pos] <= '9'; };
        if (_s[_pos] == '-') ++_pos;
        if (!digit()) {
            SetError("expected a digit");
            return false;
        }
        if (_s[_pos] == '0') {
            ++_pos;
            if (digit()) {
                SetError("numbers must not have leading zeros");
                return false;
            }
        } else {
            while (digit()) ++_pos;
        }
        if (_pos < _s.size() && _s[_pos] == '.') {
            isFloat = true;
            ++_pos;
            if (!digit()) {
                SetError("expected a digit after the decimal point");
                return false;
            }
            while (digit()) ++_pos;
        }
        if (_pos < _s.size() && (_s[_pos] == 'e' || _s[_pos] == 'E')) {
            isFloat = true;
            ++_pos;
            if (_pos < _s.size() && (_s[_pos] == '+' || _s[_pos] == '-')) ++_pos;
            if (!digit()) {
                SetError("expected a digit in the exponent");
                return false;
            }
            while (digit()) ++_pos;
        }
        Node& n = _doc._nodes[index];
        // The number's spelling is kept in the string fields, where JsonValue::Literal finds it;
        // "1.50" stays readable as written although Float holds 1.5.
        n.StringOffset = static_cast<uint32_t>(start);
        n.StringLength = static_cast<uint32_t>(_pos - start);
        const char* first = _s.data() + start;
        const char* last = _s.data() + _pos;
        if (!isFloat) {
            int64_t value = 0;
            auto [end, ec] = std::from_chars(first, last, value);
            // 9223372036854775807 still fits and becomes an Integer; one more is out of range for
            // int64_t and goes on to the floating-point conversion below.
            if (ec == std::errc() && end == last) {
                n.Type = JsonType::Integer;
                n.Int = value;
                return true;
            }
            // Too large for 64 bits: keep it as a floating-point number.
        }
        double value = 0;
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range) {
            value = (*first == '-') ? -HUGE_VAL : HUGE_VAL;
        } else if (ec != std::errc() || end != last) {
            SetError("malformed number");
            return false;
        }
        n.Type = JsonType::Float;
        n.Float = value;
        return true;
    }

    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool Hex4(uint32_t& out) {
        if (_pos + 4 > _s.size()) {
            SetError("unexpected end of text in a \\u escape");
            return false;
        }
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = HexValue(_s[_pos + i]);
            if (h < 0) {
                SetError("expected four hexadecimal digits after \\u");
                return false;
            }
            out = out * 16 + static_cast<uint32_t>(h);
        }
        _pos += 4;
        return true;
    }

    // Encodes one code point in one to four bytes: U+00E9 becomes C3 A9. ParseString has already
    // refused or combined surrogates, so none arrives here.
    static void AppendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Checks the UTF-8 sequence at _pos and steps over it.
    bool StepUtf8() {
        // Length 0 marks a malformed sequence. It must end the parse, since adding 0 to _pos would
        // leave the calling loop on the same byte forever.
        const size_t length = Utf8SequenceLength(_s, _pos);
        if (length == 0) {
            SetError("invalid UTF-8 in text");
            return false;
        }
        _pos += length;
        return true;
    }

    // Parses the string at _pos (which is '"'). Escape-free strings point into the text itself.
    bool ParseString(bool& decoded, uint32_t& offset, uint32_t& length) {
        ++_pos;
        const size_t start = _pos;
        // Fast scan for the common case: no escapes.
        while (_pos < _s.size()) {
            // Unsigned, because bytes from 0x80 up would be negative in a signed char and be taken
            // for control characters below.
            const unsigned char c = static_cast<unsigned char>(_s[_pos]);
            if (c == '"') {
                decoded = false;
                offset = static_cast<uint32_t>(start);
                length = static_cast<uint32_t>(_pos - start);
                ++_pos;
                return true;
            }
            if (c == '\\') break;
            if (c < 0x20) {
                SetError("control character in text (must be escaped)");
                return false;
            }
            if (c < 0x80) {
                ++_pos;
            } else if (!StepUtf8()) {
                return false;
            }
        }
        if (_pos >= _s.size()) {
            SetError("unterminated text");
            return false;
        }
        std::string& out = _doc._decoded;
        const size_t outStart = out.size();
        out.append(_s.data() + start, _pos - start);
        while (_pos < _s.size()) {
            const unsigned char c = static_cast<unsigned char>(_s[_pos]);
            if (c == '"') {
                decoded = true;
                offset = static_cast<uint32_t>(outStart);
                length = static_cast<uint32_t>(out.size() - outStart);
                ++_pos;
                return true;
            }
            if (c < 0x20) {
                SetError("control character in text (must be escaped)");
                return false;
            }
            if (c >= 0x80) {
                const size_t from = _pos;
                if (!StepUtf8()) return false;
                out.append(_s.data() + from, _pos - from);
                continue;
            }
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                ++_pos;
                continue;
            }
            ++_pos;
            // The text ends right after a backslash; this leaves the loop for the "unterminated
            // text" error.
            if (_pos >= _s.size()) break;
            const char e = _s[_pos++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        SetError("lone low surrogate in a \\u escape");
                        return false;
                    }
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        uint32_t low = 0;
                        // _pos may be exactly at the end of the text here, which compare permits;
                        // the shorter range then just fails to match.
                        if (_s.compare(_pos, 2, "\\u") != 0) {
                            SetError("high surrogate without its low half");
                            return false;
                        }
                        _pos += 2;
                        if (!Hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) {
                            SetError("high surrogate without its low half");
                            return false;
                        }
                        // Each half carries ten bits above 0x10000: for D83D DE00 this is 0x10000
                        // + 0xF400 + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default:
                    // Steps back so that the error position is the escape letter itself.
                    --_pos;
                    SetError("unknown escape in text");
                    return false;
            }
        }
        SetError("unterminated text");
        return false;
    }

    // Bounds the recursion, and with it the stack used by hostile or broken input. The root has
    // depth 0, so MaxDepth nested containers pass and one more fails; plain values inside the
    // deepest one are not counted.
    bool Enter(int depth) {
        if (depth >= JsonDocument::MaxDepth) {
            SetError("nested too deeply");
            return false;
        }
        return true;
    }

    bool ParseArray(uint32_t index, int depth) {
        if (!Enter(depth)) return false;
        _doc._nodes[index].Type = JsonType::Array;
        ++_pos;
        SkipSpace();
        if (_pos < _s.size() && _s[_pos] == ']') {
            ++_pos;
            return true;
        }
        uint32_t previous = 0, count = 0;
        while (true) {
            // The child is added before its value is parsed, so its own descendants come between
            // it and its next sibling. In "[[1],2]" the inner list is node 1, its 1 is node 2, and
            // the 2 is node 3, linked from node 1.
            const uint32_t child = NewNode();
            if (previous == 0) _doc._nodes[index].FirstChild = child;
            else _doc._nodes[previous].NextSibling = child;
            previous = child;
            ++count;
            if (!ParseValue(child, depth + 1)) return false;
            SkipSpace();
            if (_pos >= _s.size()) {
                SetError("unexpected end of text in a list (expected , or ])");
                return false;
            }
            const char c = _s[_pos++];
            if (c == ']') break;
            if (c != ',') {
                --_pos;
                SetError("expected , or ] in a list");
                return false;
            }
            // After a comma the loop demands another value, so "[1,]" fails in ParseValue at the
            // bracket.
            SkipSpace();
        }
        _doc._nodes[index].Count = count;
        return true;
    }

    bool ParseObject(uint32_t index, int depth) {
        if (!Enter(depth)) return false;
        _doc._nodes[index].Type = JsonType::Object;
        ++_pos;
        SkipSpace();
        if (_pos < _s.size() && _s[_pos] == '}') {
            ++_pos;
            return true;
        }
        uint32_t previous = 0, count = 0;
        while (true) {
            // Checked on each round, so a trailing comma as in {"a":1,} is refused here.
            if (_pos >= _s.size() || _s[_pos] != '"') {
                SetError("expected a member name in quotes");
                return false;
            }
            bool decoded = false;
            uint32_t offset = 0, length = 0;
            if (!ParseString(decoded, offset, length)) return false;
            SkipSpace();
            if (_pos >= _s.size() || _s[_pos] != ':') {
                SetError("expected : after a member name");
                return false;
            }
            ++_pos;
            SkipSpace();
            const uint32_t child = NewNode();
            {
                // The name has its own fields, since a string value uses the String ones of the
                // same node. The block ends the reference before ParseValue can reallocate the
                // nodes.
                Node& n = _doc._nodes[child];
                n.NameDecoded = decoded;
                n.NameOffset = offset;
                n.NameLength = length;
            }
            if (previous == 0) _doc._nodes[index].FirstChild = child;
            else _doc._nodes[previous].NextSibling = child;
            previous = child;
            // Repeated names are not merged: each gets a node and is counted, and FindMember
            // decides between them.
            ++count;
            if (!ParseValue(child, depth + 1)) return false;
            SkipSpace();
            if (_pos >= _s.size()) {
                SetError("unexpected end of text in an object (expected , or })");
                return false;
            }
            const char c = _s[_pos++];
            if (c == '}') break;
            if (c != ',') {
                --_pos;
                SetError("expected , or } in an object");
                return false;
            }
            SkipSpace();
        }
        _doc._nodes[index].Count = count;
        return true;
    }

    uint32_t NewNode() {
        _doc._nodes.emplace_back();
        return static_cast<uint32_t>(_doc._nodes.size() - 1);
    }

    JsonDocument& _doc;
    std::string_view _s;
    size_t _pos = 0;
    std::string _error;
};

// The document owns a copy, so the caller's text may go away afterwards. On failure the half-built
// document is dropped and just the message is returned.
Result<JsonDocument> JsonDocument::Parse(std::string_view text) {
    JsonDocument doc;
    doc._text.assign(text);
    JsonParser parser(doc);
    auto ok = parser.Run();
    if (!ok) return Fail(ok.Error());
    return doc;
}

JsonType JsonValue::Type() const { return _doc->_nodes[_index].Type; }

bool JsonValue::AsBool() const {
    ENGINE_ASSERT(Type() == JsonType::Boolean, "JsonValue::AsBool on a value that is not a boolean: check Type() first");
    return _doc->_nodes[_index].Bool;
}

// Whole numbers beyond 64 bits and spellings like "1.0" are Floats, so a caller that wants any
// number must handle both types.
int64_t JsonValue::IntValue() const {
    ENGINE_ASSERT(Type() == JsonType::Integer, "JsonValue::IntValue on a value that is not an integer: check Type() first");
    return _doc->_nodes[_index].Int;
}

double JsonValue::FloatValue() const {
    ENGINE_ASSERT(Type() == JsonType::Float, "JsonValue::FloatValue on a value that is not a float: check Type() first");
    return _doc->_nodes[_index].Float;
}

// The view points into the document's buffers and is valid no longer than they are; StringDecoded
// tells Slice which of the two the offset belongs to.
std::string_view JsonValue::AsString() const {
    ENGINE_ASSERT(Type() == JsonType::String, "JsonValue::AsString on a value that is not text: check IsString() first");
    const auto& n = _doc->_nodes[_index];
    return _doc->Slice(n.StringDecoded, n.StringOffset, n.StringLength);
}

std::string_view JsonValue::Literal() const {
    const auto& n = _doc->_nodes[_index];
    // Strings use the same offset fields, so without this test their contents would be returned as
    // a number's spelling.
    if (n.Type != JsonType::Integer && n.Type != JsonType::Float) return {};
    return _doc->Slice(false, n.StringOffset, n.StringLength);
}

size_t JsonValue::Size() const { return _doc->_nodes[_index].Count; }

// The last child has no next sibling, so the index becomes 0 and equals end().
JsonValue::Iterator& JsonValue::Iterator::operator++() {
    _index = _doc->_nodes[_index].NextSibling;
    return *this;
}

// A value that is not a container starts at end(), so looping over it does nothing; an empty
// container does the same through its FirstChild of 0.
JsonValue::Iterator JsonValue::begin() const {
    const auto& n = _doc->_nodes[_index];
    const bool container = n.Type == JsonType::Array || n.Type == JsonType::Object;
    return Iterator(_doc, container ? n.FirstChild : 0);
}

JsonValue::Iterator JsonValue::end() const { return Iterator(_doc, 0); }

// The parser fills the name fields for members of objects, not for list elements or the root. The
// name comes back with its escapes decoded.
std::string_view JsonValue::MemberName() const {
    const auto& n = _doc->_nodes[_index];
    return _doc->Slice(n.NameDecoded, n.NameOffset, n.NameLength);
}

// An exact match wins wherever it stands; otherwise the first match ignoring ASCII case is used.
// With {"name":1,"Name":2}, "Name" finds 2 and "NAME" finds 1. Among exact duplicates the first
// wins. When nothing matches, `out` is left untouched.
bool JsonValue::FindMember(std::string_view name, JsonValue& out) const {
    const auto& nodes = _doc->_nodes;
    if (nodes[_index].Type != JsonType::Object) return false;
    uint32_t folded = 0;
    for (uint32_t i = nodes[_index].FirstChild; i != 0; i = nodes[i].NextSibling) {
        const auto& n = nodes[i];
        // Folding ASCII case never changes the length, so a different length rules out both kinds
        // of match without comparing text.
        if (n.NameLength != name.size()) continue;
        const std::string_view key = _doc->Slice(n.NameDecoded, n.NameOffset, n.NameLength);
        if (key == name) {
            out = JsonValue(_doc, i);
            return true;
        }
        if (folded == 0 && EqualsIgnoringAsciiCase(key, name)) folded = i;
    }
    if (folded == 0) return false;
    out = JsonValue(_doc, folded);
    return true;
}

}  // namespace service
