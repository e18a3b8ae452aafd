/*
 * Takes addresses and JSON-like text apart by scanning characters, without a full parser. Each
 * function takes views and returns a new string, and nothing is kept between calls. Input of an
 * unexpected shape is not an error: Origin answers with an empty string, and the redactions copy
 * what they do not recognise unchanged.
 */
#include "service/web/UrlText.h"

#include <cctype>

namespace service {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsTokenName(std::string_view name) {
    return EqualsIgnoringCase(name, "accesstoken") || EqualsIgnoringCase(name, "access_token");
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string UrlText::EscapeComponent(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The cast keeps bytes above 127 non-negative, as std::isalnum and the table index below
        // need. A space becomes "%20", and a three-byte UTF-8 character becomes three escapes.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string UrlText::Origin(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return "";
    std::string scheme;
    for (char c : url.substr(0, schemeEnd)) scheme += Lower(c);
    if (scheme != "http" && scheme != "https") return "";
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    std::string_view host = rest;
    std::string_view port;
    // A bracketed IPv6 host has colons of its own, so the port is looked for only after the ']':
    // "[::1]:8080" gives host "[::1]" and port "8080".
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return "";
        host = rest.substr(0, close + 1);
        if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
    } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty()) return "";
    std::string out = scheme + "://";
    for (char c : host) out += Lower(c);
    out += ':';
    // Addresses with and without the default port must compare equal, so https without a port gets
    // 443 and http gets 80. A given port is copied as written.
    if (port.empty()) out += scheme == "https" ? "443" : "80";
    else out += std::string(port);
    return out;
}

std::string UrlText::WithoutAccessToken(std::string_view url) {
    const auto query = url.find('?');
    if (query == std::string_view::npos) return std::string(url);
    const auto fragment = url.find('#', query);
    std::string out(url.substr(0, query + 1));
    std::string_view members = url.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos
                                                                                        : fragment - query - 1);
    bool first = true;
    while (true) {
        const auto amp = members.find('&');
        std::string_view member = members.substr(0, amp);
        const auto eq = member.find('=');
        if (!first) out += '&';
        first = false;
        // The name and its '=' stay, only the value goes: "unionId=u&accessToken=abc" becomes
        // "unionId=u&accessToken=". A member without '=' is all name and is kept.
        if (IsTokenName(member.substr(0, eq))) {
            out += std::string(member.substr(0, eq));
            if (eq != std::string_view::npos) out += '=';
        } else {
            out += std::string(member);
        }
        if (amp == std::string_view::npos) break;
        members = members.substr(amp + 1);
    }
    if (fragment != std::string_view::npos) out += std::string(url.substr(fragment));
    return out;
}

std::string UrlText::WithoutAccessTokenMembers(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        if (body[i] != '"') {
            out += body[i++];
            continue;
        }
        // A string: copy it whole, remembering its content to see whether it names the token.
        std::size_t end = i + 1;
        while (end < body.size() && body[end] != '"') end += body[end] == '\\' ? 2 : 1;
        // No closing quote: the rest is copied as it stands. A backslash as the last character can
        // also carry `end` past the size.
        if (end >= body.size()) {
            out.append(body.substr(i));
            break;
        }
        const std::string_view name = body.substr(i + 1, end - i - 1);
        out.append(body.substr(i, end - i + 1));
        // Moved on before the tests below, so each `continue` resumes just behind the name and the
        // main loop copies whatever follows, such as a number or null.
        i = end + 1;
        if (!IsTokenName(name)) continue;
        std::size_t j = i;
        while (j < body.size() && IsSpace(body[j])) ++j;
        if (j >= body.size() || body[j] != ':') continue;
        ++j;
        while (j < body.size() && IsSpace(body[j])) ++j;
        if (j >= body.size() || body[j] != '"') continue;
        std::size_t valueEnd = j + 1;
        while (valueEnd < body.size() && body[valueEnd] != '"') valueEnd += body[valueEnd] == '\\' ? 2 : 1;
        out.append(body.substr(i, j - i));
        out += "\"\"";
        // A value cut off before its closing quote is dropped up to the end of the text, so a
        // truncated body does not show part of the token.
        i = valueEnd < body.size() ? valueEnd + 1 : body.size();
    }
    return out;
}

std::string UrlText::Scrub(std::string_view text, std::string_view secret) {
    std::string out(text);
    // An empty secret is found at every position, so the loop below would insert without end.
    if (secret.empty()) return out;
    // The search resumes behind the three inserted characters, so a secret of "*" is not found
    // again in its own replacement.
    for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
        out.replace(at, secret.size(), "***");
    return out;
}

}  // namespace service
