/*
 * Converts text for URLs, forms and HTML byte by byte, without regard to character sets. Decode
 * cuts the raw text at "&" and "=" first and runs Unescape on the pieces, so an escaped separator
 * stays part of its key or value. Decoding reports bad input as nullopt, while the two encoders
 * accept any bytes.
 */
#include "server/FormCodec.h"

namespace server {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> FormCodec::Unescape(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must exist: for "%4", i + 2 equals the size 2 and fails, while "%41"
            // passes and gives 4 * 16 + 1 = 65, "A".
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        // Tested after decoding, so a raw NUL and "%00" are both refused.
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

std::optional<std::map<std::string, std::string, std::less<>>> FormCodec::Decode(std::string_view text,
                                                                                 std::vector<std::string>* bare) {
    std::map<std::string, std::string, std::less<>> items;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view item = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // Skips the gap in "a=1&&b=2".
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            auto value = Unescape(item, true);
            if (!value) return std::nullopt;
            if (bare) bare->push_back(std::move(*value));
            continue;
        }
        // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c", and "=x" gives an
        // empty key.
        auto key = Unescape(item.substr(0, eq), true);
        auto value = Unescape(item.substr(eq + 1), true);
        if (!key || !value) return std::nullopt;
        items.try_emplace(std::move(*key), std::move(*value));
    }
    return items;
}

std::string FormCodec::Escape(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127: 0xE9 becomes "%E9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

std::string FormCodec::Html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace server
