#pragma once
// The framing of what the relay keeps in Redis and sends over its channels: a list of texts, each
// written as its length, a colon and its bytes. Any byte may appear in a field (a message's JSON,
// a user id), so nothing needs escaping, and a field can never run into the next.

#include <optional>
#include <string>
#include <vector>

namespace server {

class SignalFields {
public:
    static std::string Pack(const std::vector<std::string>& fields);
    // The fields, or nullopt when `text` is not a whole packing of exactly `count` fields.
    static std::optional<std::vector<std::string>> Unpack(const std::string& text, size_t count);
};

}  // namespace server
