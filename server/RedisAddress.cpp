/*
 * Turns one address string into either a socket path or a host, port, password and database, and
 * refuses what does not fit with a message. A TCP address is taken apart from the outside in:
 * credentials before the '@', the database after the '/', then the port, so that the host is what
 * remains. Parts that are absent keep the struct's defaults.
 */
#include "server/RedisAddress.h"

#include <charconv>

namespace server {

namespace {

// Writes `out` only on success. The whole text has to be the number: "63x" stops short of the end
// and is refused, as is an empty text; a minus sign parses but then falls below `low`.
bool ParseNumber(const std::string& text, int low, int high, int& out) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

}  // namespace

Outcome<RedisAddress> RedisAddress::Parse(const std::string& url) {
    RedisAddress address;
    if (url.rfind("unix:", 0) == 0) {
        std::string path = url.substr(5);
        if (path.rfind("//", 0) == 0) path = path.substr(2);
        if (path.empty() || path.front() != '/') return Invalid("--redis: unix: needs an absolute socket path");
        address.SocketPath = path;
        return address;
    }
    constexpr std::string_view scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) return Invalid("--redis: a redis://host:port or unix:/path address");
    std::string rest = url.substr(scheme.size());
    // The last '@' ends the credentials, and they are cut off before the search for '/', so a
    // password may contain both characters.
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        // "user:password" or ":password"; Redis before ACLs knows only the password.
        if (const auto colon = credentials.find(':'); colon != std::string::npos) credentials = credentials.substr(colon + 1);
        address.Password = credentials;
    }
    if (const auto slash = rest.find('/'); slash != std::string::npos) {
        const std::string database = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        if (!database.empty() && !ParseNumber(database, 0, 1 << 20, address.Database))
            return Invalid("--redis: the database after the address is a number");
    }
    std::string host = rest;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) return Invalid("--redis: an IPv6 address needs its closing ]");
        // For "[::1]:6380" the bracket closes at index 4, so the host is "::1" and ":6380" is left
        // for the port.
        host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || !ParseNumber(rest.substr(1), 1, 65535, address.Port)))
            return Invalid("--redis: the port is a number from 1 to 65535");
    } else if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        if (!ParseNumber(rest.substr(colon + 1), 1, 65535, address.Port))
            return Invalid("--redis: the port is a number from 1 to 65535");
    }
    if (host.empty()) return Invalid("--redis: the address names no host");
    address.Host = host;
    return address;
}

std::string RedisAddress::Describe() const {
    if (!SocketPath.empty()) return "unix:" + SocketPath;
    return Host + ":" + std::to_string(Port);
}

}  // namespace server
