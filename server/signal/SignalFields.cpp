/*
 * Writes texts as length, colon and bytes, and reads them back strictly: "ab" and an empty text
 * become "2:ab0:".
 */
#include "server/signal/SignalFields.h"

#include <charconv>

namespace server {

std::string SignalFields::Pack(const std::vector<std::string>& fields) {
    std::string out;
    for (const auto& field : fields) {
        out += std::to_string(field.size());
        out += ':';
        out += field;
    }
    return out;
}

std::optional<std::vector<std::string>> SignalFields::Unpack(const std::string& text, size_t count) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < text.size()) {
        const size_t colon = text.find(':', at);
        // Refuses a missing colon, an empty length and one longer than 12 characters.
        if (colon == std::string::npos || colon == at || colon - at > 12) return std::nullopt;
        size_t length = 0;
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + colon, length);
        // Comparing with the bytes left, instead of adding length to a position, cannot overflow.
        if (error != std::errc() || end != text.data() + colon || length > text.size() - colon - 1) return std::nullopt;
        fields.push_back(text.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    if (fields.size() != count) return std::nullopt;
    return fields;
}

}  // namespace server
