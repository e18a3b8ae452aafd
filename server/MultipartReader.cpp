/*
 * Parses a multipart/form-data body that arrives in pieces of any size, passing one named part on
 * as it comes and collecting the other expected fields in memory. Append adds bytes to _pending
 * and runs Process, which moves between preamble, part head, part data and epilogue until the
 * bytes at hand decide nothing more. A piece may end anywhere, even inside a boundary, so
 * undecided bytes stay in _pending for the next call. The first refusal is kept in _failure and
 * returned by later calls. Finish must follow the last Append, as only it can tell that the form
 * is complete.
 */
#include "server/MultipartReader.h"

#include <algorithm>

namespace server {
namespace {

// Pieces are taken in slices of this size, so that a caller that hands over a whole body at once
// (the in-process Dispatch) does not make the reader copy all of it.
constexpr size_t kSliceBytes = 64 * 1024;
// Spaces and tabs a sender may put after a boundary before its line break ("transport padding").
constexpr size_t kMaxPadding = 64;
// The longest boundary that the multipart standard allows.
constexpr size_t kMaxBoundary = 70;

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 text pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Returns -1 for anything but a hex digit, which the caller must test before using the value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A header value of the form `type *( ";" name "=" ( token / quoted-string ) )`, as Content-Type
// and Content-Disposition are: the type in lower case, and the parameters by lower-case name
// (the first of a repeated name counts). Quoted strings may hold ";" and backslash pairs.
struct HeaderValue {
    std::string Type;
    std::map<std::string, std::string, std::less<>> Parameters;
};

// For `form-data; name="clip"; filename="a;b.mp4"` the type is "form-data" and filename is
// "a;b.mp4", as a semicolon inside quotes does not end the value. The header argument serves only
// to begin the error message.
Outcome<HeaderValue> ParseHeaderValue(std::string_view text, std::string_view header) {
    HeaderValue value;
    const size_t semicolon = text.find(';');
    value.Type = LowerText(Trim(text.substr(0, semicolon)));
    size_t at = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == ';')) ++at;
        if (at >= text.size()) break;
        // Whichever comes first decides: a semicolon before any equals sign means that this
        // parameter has no value.
        const size_t equals = text.find_first_of("=;", at);
        if (equals == std::string_view::npos || text[equals] == ';') {
            // A parameter without a value says nothing we use; skip it.
            at = equals == std::string_view::npos ? text.size() : equals + 1;
            continue;
        }
        const std::string name = LowerText(Trim(text.substr(at, equals - at)));
        at = equals + 1;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        std::string parameter;
        if (at < text.size() && text[at] == '"') {
            ++at;
            bool closed = false;
            while (at < text.size()) {
                const char c = text[at++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // The backslash is dropped and the next character is taken as it is, so an escaped
                // quote does not close the string.
                if (c == '\\' && at < text.size()) {
                    parameter += text[at++];
                    continue;
                }
                parameter += c;
            }
            if (!closed) return Invalid(std::string(header) + ": a quoted parameter is not closed");
            // Anything between the closing quote and the next semicolon is skipped.
            const size_t next = text.find(';', at);
            at = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            const size_t next = text.find(';', at);
            parameter = std::string(Trim(text.substr(at, next == std::string_view::npos ? text.npos : next - at)));
            at = next == std::string_view::npos ? text.size() : next + 1;
        }
        value.Parameters.emplace(name, std::move(parameter));
    }
    return value;
}

// An RFC 8187 extended value ("UTF-8''%E7%BB%83.mp4"): its bytes as UTF-8, or nullopt when the
// charset is neither UTF-8 nor ISO-8859-1 or the percent-encoding is broken.
std::optional<std::string> DecodeExtendedValue(std::string_view text) {
    const size_t first = text.find('\'');
    if (first == std::string_view::npos) return std::nullopt;
    // The text between the two quotes is a language tag, which is not used.
    const size_t second = text.find('\'', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string charset = LowerText(text.substr(0, first));
    const bool latin1 = charset == "iso-8859-1";
    if (charset != "utf-8" && !latin1) return std::nullopt;
    std::string out;
    for (size_t i = second + 1; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '%') {
            // Both hex digits must be there, so a value that ends in "%4" is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            byte = static_cast<unsigned char>(high * 16 + low);
            i += 2;
        }
        // An ISO-8859-1 byte equals its code point, and from 0x80 up that takes two bytes in
        // UTF-8: 0xE9 becomes 0xC3 0xA9.
        if (latin1 && byte >= 0x80) {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace

// Parameter names were lowered by the parser but the value keeps its case, because the boundary is
// later matched byte for byte.
Outcome<std::string> MultipartReader::Boundary(std::string_view contentType) {
    auto parsed = ParseHeaderValue(contentType, "Content-Type");
    if (!parsed.Ok()) return parsed.Failure();
    if (parsed.Value().Type != "multipart/form-data") return Invalid("Content-Type: multipart/form-data is required");
    const auto boundary = parsed.Value().Parameters.find("boundary");
    if (boundary == parsed.Value().Parameters.end() || boundary->second.empty())
        return Invalid("Content-Type: the form's boundary is missing");
    if (boundary->second.size() > kMaxBoundary)
        return Invalid("Content-Type: the form's boundary is longer than 70 characters");
    return boundary->second;
}

MultipartReader::MultipartReader(std::string_view contentType, StreamedPart streamed, std::vector<std::string> fields,
                                 Limits limits)
    : _limits(limits), _streamed(std::move(streamed)) {
    // An expected field starts as nullopt, which means not seen yet; ProcessHead and Finish rely
    // on telling that from an empty value.
    for (auto& field : fields) _fields.emplace(std::move(field), std::nullopt);
    auto boundary = Boundary(contentType);
    if (!boundary.Ok()) {
        // A constructor cannot return the refusal, so it is kept here, and the first Append or
        // Finish reports it.
        _failure = boundary.Failure();
        return;
    }
    // The line break belongs to the delimiter, so "--boundary" in the middle of a line is not a
    // match. A CR before it is handled in ProcessContent, which lets both CRLF and bare LF work.
    _delimiter = "\n--" + boundary.Value();
    // The first delimiter may open the body, without a line break before it.
    _pending = "\n";
}

// Records the refusal so that parsing cannot go on, and gives up the buffered bytes, which will
// not be needed again.
Outcome<Done> MultipartReader::Fail(Refusal refusal) {
    _failure = std::move(refusal);
    _pending.clear();
    _pending.shrink_to_fit();
    return *_failure;
}

Outcome<Done> MultipartReader::Append(std::string_view bytes) {
    if (_failure) return *_failure;
    while (!bytes.empty()) {
        const size_t slice = std::min(bytes.size(), kSliceBytes);
        // Once the closing delimiter has been seen, the rest is neither buffered nor examined.
        if (_state == State::Epilogue) return Done{};
        _pending.append(bytes.substr(0, slice));
        bytes.remove_prefix(slice);
        if (auto processed = Process(); !processed.Ok()) return processed;
    }
    return Done{};
}

// The order of the checks picks the most telling message: a body cut short is reported as such,
// not as a missing part.
Outcome<Done> MultipartReader::Finish() {
    if (_failure) return *_failure;
    if (_state == State::Preamble)
        return Fail(Invalid("body: no part of the form begins with the boundary its Content-Type names"));
    if (_state != State::Epilogue) return Fail(Invalid("body: the form ends before its closing boundary"));
    if (!_streamedSeen) return Fail(Invalid(_streamed.Name + ": missing part"));
    for (const auto& [name, value] : _fields)
        if (!value) return Fail(Invalid(name + ": missing part"));
    return Done{};
}

// The view points into the reader's own storage, so it must not outlive the reader. Before Finish
// has succeeded the value may still be incomplete.
std::optional<std::string_view> MultipartReader::Field(std::string_view name) const {
    const auto it = _fields.find(name);
    if (it == _fields.end() || !it->second) return std::nullopt;
    return std::string_view(*it->second);
}

// One slice may hold several small parts, so steps run for as long as the state changes. A form
// with a single part goes from Preamble to Head, Data and Epilogue.
Outcome<Done> MultipartReader::Process() {
    for (;;) {
        const State before = _state;
        Outcome<Done> step = Done{};
        switch (_state) {
            case State::Preamble:
            case State::Data:
                step = ProcessContent();
                break;
            case State::Head:
                step = ProcessHead();
                break;
            case State::Epilogue:
                // What follows the closing delimiter is ignored.
                _pending.clear();
                return Done{};
        }
        if (!step.Ok()) return step;
        // A step that stays in its state has taken what it can and waits for more bytes.
        if (_state == before) return Done{};
    }
}

// Decides what a match of the delimiter is by the bytes after it. With the boundary "x", "--x--"
// closes the form, "--x" with optional blanks and a line break opens a part, and "--xy" is
// content. next is set only for Open, to the first byte of the part's head.
MultipartReader::Follows MultipartReader::Classify(size_t after, size_t& next) const {
    const size_t size = _pending.size();
    if (after >= size) return Follows::NeedMore;
    if (_pending[after] == '-') {
        if (after + 1 >= size) return Follows::NeedMore;
        if (_pending[after + 1] == '-') return Follows::Close;
        return Follows::NotDelimiter;
    }
    size_t at = after;
    while (at < size && (_pending[at] == ' ' || _pending[at] == '\t')) {
        // Up to 64 blanks are accepted. Without a limit, an endless run of them would keep the
        // answer at NeedMore while _pending grew.
        if (at - after >= kMaxPadding) return Follows::NotDelimiter;
        ++at;
    }
    if (at >= size) return Follows::NeedMore;
    if (_pending[at] == '\n') {
        next = at + 1;
        return Follows::Open;
    }
    if (_pending[at] == '\r') {
        // A CR as the last byte decides nothing, since its LF may come with the next piece.
        if (at + 1 >= size) return Follows::NeedMore;
        if (_pending[at + 1] == '\n') {
            next = at + 2;
            return Follows::Open;
        }
    }
    return Follows::NotDelimiter;
}

Outcome<Done> MultipartReader::Emit(std::string_view bytes) {
    // Text before the first delimiter belongs to no part.
    if (bytes.empty() || _state == State::Preamble) return Done{};
    switch (_target) {
        case Target::Discard:
            return Done{};
        case Target::Streamed:
            return _streamed.Write(bytes);
        case Target::Field: {
            // ProcessHead selects this target only after finding the field and giving it a string,
            // so neither the lookup nor the optional can be empty here.
            auto& value = *_fields.find(_fieldName)->second;
            // Tested before appending, so the stored value stays within the limit however the
            // bytes are divided; a value of exactly the limit is accepted.
            if (value.size() + bytes.size() > _limits.MaxFieldBytes)
                return Invalid(_fieldName + ": longer than " + std::to_string(_limits.MaxFieldBytes) + " bytes");
            value.append(bytes);
            return Done{};
        }
    }
    return Done{};
}

// Passes on content up to the next real delimiter. In the preamble the same search runs, but Emit
// drops the bytes.
Outcome<Done> MultipartReader::ProcessContent() {
    size_t from = 0;
    for (;;) {
        const size_t found = _pending.find(_delimiter, from);
        if (found == std::string::npos) {
            // Everything but a tail that may be the start of a delimiter (and the CR before it) is
            // the part's content.
            const size_t keep = std::min(_pending.size(), _delimiter.size());
            // An unfinished delimiter is at most one byte short of a whole one, and a CR may
            // precede it, so the delimiter's size is enough to keep. With the delimiter "\n--x"
            // and "abcd\r\n--" pending, "abcd" goes out and the last four bytes stay.
            const size_t emit = _pending.size() - keep;
            if (auto emitted = Emit(std::string_view(_pending).substr(0, emit)); !emitted.Ok()) return Fail(emitted.Failure());
            _pending.erase(0, emit);
            return Done{};
        }
        size_t next = 0;
        const Follows follows = Classify(found + _delimiter.size(), next);
        if (follows == Follows::NotDelimiter) {
            // "--boundary" inside the content, followed by something a delimiter cannot be: data.
            from = found + 1;
            continue;
        }
        // The CR is part of the line break before the boundary, so it must not reach the content.
        const size_t end = found > 0 && _pending[found - 1] == '\r' ? found - 1 : found;
        if (auto emitted = Emit(std::string_view(_pending).substr(0, end)); !emitted.Ok()) return Fail(emitted.Failure());
        _pending.erase(0, end);
        // The undecided delimiter, with its CR, now stands at the front of _pending and is
        // searched again when more bytes arrive. If it turns out to be content, nothing has been
        // lost.
        if (follows == Follows::NeedMore) return Done{};
        if (follows == Follows::Close) {
            _state = State::Epilogue;
            _pending.clear();
            return Done{};
        }
        // next was measured before the front was erased, so it is reduced by end. With the
        // boundary "x" and "abc\r\n--x\r\nC", end is 3 and next is 10; erasing seven more bytes
        // leaves "C" in front.
        _pending.erase(0, next - end);
        _state = State::Head;
        _target = Target::Discard;
        return Done{};
    }
}

// Waits until the whole head is buffered, then uses its Content-Disposition to choose where the
// part's data goes.
Outcome<Done> MultipartReader::ProcessHead() {
    // The head ends at the first empty line (CRLF or a bare LF).
    size_t lineStart = 0;
    size_t headEnd = std::string::npos;
    size_t bodyStart = 0;
    for (;;) {
        const size_t newline = _pending.find('\n', lineStart);
        if (newline == std::string::npos) break;
        const size_t lineLength = newline - lineStart;
        if (lineLength == 0 || (lineLength == 1 && _pending[lineStart] == '\r')) {
            headEnd = lineStart;
            bodyStart = newline + 1;
            break;
        }
        lineStart = newline + 1;
    }
    if (headEnd == std::string::npos) {
        // Keeps a head that never ends from filling memory.
        if (_pending.size() > _limits.MaxHeadBytes)
            return Fail(Invalid("body: a part's head is longer than " + std::to_string(_limits.MaxHeadBytes) + " bytes"));
        return Done{};
    }
    // A slice can bring a whole oversized head at once, which the check above does not see.
    if (headEnd > _limits.MaxHeadBytes)
        return Fail(Invalid("body: a part's head is longer than " + std::to_string(_limits.MaxHeadBytes) + " bytes"));

    std::string name;
    std::optional<std::string> fileName;
    std::optional<std::string> extendedFileName;
    bool formData = false;
    const std::string_view head = std::string_view(_pending).substr(0, headEnd);
    size_t at = 0;
    while (at < head.size()) {
        size_t newline = head.find('\n', at);
        if (newline == std::string_view::npos) newline = head.size();
        std::string_view line = head.substr(at, newline - at);
        at = newline + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return Fail(Invalid("body: a part's header line has no ':'"));
        // Other headers, such as the part's own Content-Type, need a colon but are otherwise
        // ignored.
        if (LowerText(Trim(line.substr(0, colon))) != "content-disposition") continue;
        auto disposition = ParseHeaderValue(line.substr(colon + 1), "body: Content-Disposition");
        if (!disposition.Ok()) return Fail(disposition.Failure());
        formData = disposition.Value().Type == "form-data";
        const auto& parameters = disposition.Value().Parameters;
        if (auto it = parameters.find("name"); it != parameters.end()) name = it->second;
        if (auto it = parameters.find("filename"); it != parameters.end()) fileName = it->second;
        if (auto it = parameters.find("filename*"); it != parameters.end())
            extendedFileName = DecodeExtendedValue(it->second);
    }
    // The erase invalidates head and the views into it; the names kept above are copies and stay
    // valid.
    _pending.erase(0, bodyStart);
    _state = State::Data;
    // Discard is the default, so a part that is unnamed, unknown, repeated or not form-data is
    // read past without failing the form.
    _target = Target::Discard;
    if (!formData || name.empty()) return Done{};
    if (name == _streamed.Name) {
        if (_streamedSeen) return Done{};
        _streamedSeen = true;
        // The extended name wins when it could be decoded; otherwise the plain one is used, or an
        // empty name if there is none.
        _fileName = extendedFileName ? *extendedFileName : fileName.value_or("");
        _target = Target::Streamed;
        // Begin runs before any Write for the part. Emit skips empty pieces, so an empty part gets
        // Begin and no Write.
        if (auto begun = _streamed.Begin(_fileName); !begun.Ok()) return Fail(begun.Failure());
        return Done{};
    }
    if (auto it = _fields.find(name); it != _fields.end() && !it->second) {
        // The empty string marks the field as seen, so an empty value passes Finish and a second
        // part of the same name is discarded.
        it->second = std::string();
        _fieldName = name;
        _target = Target::Field;
    }
    return Done{};
}

}  // namespace server
