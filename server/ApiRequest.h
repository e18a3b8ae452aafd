#pragma once
// One HTTP request as the handlers see it, free of the HTTP library: method, decoded path and
// query, the headers that matter, the body and the path parameters the router picked out.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct ApiRequest {
    std::string Method;
    // The decoded path, for example "/Workout/api/workout/videos/v1/comments".
    std::string Path;
    std::map<std::string, std::string, std::less<>> Query;
    // Query items without "=" (the QR request ends with a bare time stamp), in order.
    std::vector<std::string> BareQueryItems;
    // The Host header as the client sent it (checked for its characters), or empty.
    std::string Host;
    std::string Authorization;
    std::string Range;
    std::string ContentType;
    // The Origin header (browsers send it with WebSocket upgrades and cross-site requests), or empty.
    std::string Origin;
    // "Upgrade: websocket" came with the request.
    bool WebSocketUpgrade = false;
    // The body, when it is collected in memory (not for routes that stream it into a sink).
    std::string Body;
    // The peer's IP address as text ("127.0.0.1", "::1"), for limits per address.
    std::string RemoteAddress;
    // The peer is 127.0.0.1 or ::1.
    bool FromLoopback = false;
    // Filled by the router: the values of the pattern's {name} segments, in order.
    std::vector<std::string> PathParameters;
    // Filled by the router's Admit: the route that Answer runs.
    int RouteIndex = -1;

    // The query value, or nullopt when the key is absent.
    std::optional<std::string_view> QueryValue(std::string_view key) const {
        auto it = Query.find(key);
        if (it == Query.end()) return std::nullopt;
        return std::string_view(it->second);
    }
};

}  // namespace server
