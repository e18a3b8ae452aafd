#pragma once
// Small text helpers for addresses and answers: escaping of path elements and query values,
// the origin of an address (to tell the app's own service from outside hosts), and the
// redactions that keep the user's access token out of every log line.

#include <string>
#include <string_view>

namespace service {

class UrlText {
public:
    // Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~, so an id
    // or a code can never add a path step, a query member or a fragment to an address.
    static std::string EscapeComponent(std::string_view text);

    // "scheme://host:port" in lower case with the scheme's default port filled in; "" when the
    // address has no http or https scheme or no host.
    static std::string Origin(std::string_view url);

    // The address with the value of every "accessToken" (or "access_token") query member left
    // out, names matched without regard to case: ".../delete-account?unionId=u&accessToken=".
    static std::string WithoutAccessToken(std::string_view url);

    // JSON-like text with the string value of every "AccessToken" (or "access_token") member,
    // names matched without regard to case, replaced by an empty string.
    static std::string WithoutAccessTokenMembers(std::string_view body);

    // `text` with every occurrence of `secret` replaced by "***" (nothing when the secret is empty).
    static std::string Scrub(std::string_view text, std::string_view secret);
};

}  // namespace service
