/*
 * Builds the table from icon name to code point and turns names into UTF-8 text for drawing. Load
 * reads a whole file and hands it to Parse, which takes it line by line and skips what does not
 * fit. Default keeps one loaded table for the whole run, and Utf8 joins Lookup with EncodeUtf8.
 */
#include "render/IconCodepoints.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "engine/Log.h"

namespace render {
namespace {

// Cuts white space from both ends and commas from the back only, so "  e037, " becomes "e037".
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == ',')) s.remove_suffix(1);
    return s;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::optional<char32_t> ParseHex(std::string_view s) {
    // Six hex digits cover every Unicode code point, up to 10FFFF, and cannot overflow the 32-bit
    // value.
    if (s.empty() || s.size() > 6) return std::nullopt;
    char32_t value = 0;
    for (char c : s) {
        // Each digit moves the earlier ones up by four bits: for "e037" the value goes e, e0, e03,
        // e037.
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<char32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value |= static_cast<char32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= static_cast<char32_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    return value;
}

}  // namespace

engine::Result<IconCodepoints> IconCodepoints::Parse(std::string_view text) {
    IconCodepoints map;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(start, end - start));
        // Moved on before any continue below, so a skipped line cannot be read again. After a last
        // line without a newline, start passes the size and the loop ends.
        start = end + 1;
        std::string_view name;
        std::string_view rest;
        if (!line.empty() && line.front() == '"') {
            const auto close = line.find('"', 1);
            if (close == std::string_view::npos) continue;
            // For "play_arrow": e037, with its comma already trimmed, close is 11, the name is the
            // 10 characters between the quotes, and rest is the colon with what follows. The colon
            // must come directly after the quote.
            name = line.substr(1, close - 1);
            rest = line.substr(close + 1);
            if (rest.empty() || rest.front() != ':') continue;
            rest.remove_prefix(1);
        } else {
            const auto space = line.find_first_of(" \t");
            if (space == std::string_view::npos) continue;
            name = line.substr(0, space);
            rest = line.substr(space + 1);
        }
        bool validName = !name.empty();
        // This check drops other lines of a style sheet, such as ones starting with $ or a slash.
        for (char c : name) validName = validName && IsNameChar(c);
        if (!validName) continue;
        // emplace leaves an existing entry alone, so the first of two lines with the same name
        // wins.
        if (auto cp = ParseHex(Trim(rest))) map._codepoints.emplace(std::string(name), *cp);
    }
    if (map._codepoints.empty()) return engine::Failure("no icon names found");
    return map;
}

engine::Result<IconCodepoints> IconCodepoints::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) return engine::Failure("cannot read icon map " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = Parse(buffer.str());
    if (!parsed) return engine::Failure(parsed.Error() + " in " + path);
    return parsed;
}

const IconCodepoints& IconCodepoints::Default() {
    // The result of the first call is kept even when loading fails, so a missing file is neither
    // retried nor logged again.
    static const IconCodepoints map = [] {
        auto loaded = Load(std::string(DefaultMapPath));
        if (!loaded) {
            engine::Log::Error("Icons: " + loaded.Error());
            return IconCodepoints{};
        }
        return std::move(loaded.Value());
    }();
    return map;
}

std::optional<char32_t> IconCodepoints::Lookup(std::string_view name) const {
    const auto it = _codepoints.find(std::string(name));
    if (it == _codepoints.end()) return std::nullopt;
    return it->second;
}

std::string IconCodepoints::Utf8(std::string_view name) const {
    const auto cp = Lookup(name);
    return cp ? EncodeUtf8(*cp) : std::string();
}

// Picks one to four bytes by the size of the code point. The first byte marks the length and each
// later one carries six bits: U+E037 takes the three-byte branch and gives EE 80 B7.
std::string IconCodepoints::EncodeUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace render
