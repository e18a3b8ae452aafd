#pragma once
// Percent-encoding as URLs and HTML forms use it: decoding of query strings and form bodies
// ("a=1&b=x+y"), encoding of query values, and HTML escaping for the few pages the service shows.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class FormCodec {
public:
    // %XX and (when `plusIsSpace`) "+" decoded; nullopt on a broken escape or a NUL byte.
    static std::optional<std::string> Unescape(std::string_view text, bool plusIsSpace);
    // "k=v&k2=v2" into a map (the first of repeated keys wins); items without "=" go to `bare`.
    // Nullopt when an item does not decode.
    static std::optional<std::map<std::string, std::string, std::less<>>> Decode(
        std::string_view text, std::vector<std::string>* bare = nullptr);
    // Everything but unreserved characters (A-Z a-z 0-9 - . _ ~) as %XX.
    static std::string Escape(std::string_view text);
    static std::string Html(std::string_view text);
};

}  // namespace server
