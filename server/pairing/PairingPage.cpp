#include "server/pairing/PairingPage.h"

#include <string>

#include "server/pairing/PairingAssets.h"

namespace server {
namespace {

std::string_view ContentTypeOf(std::string_view path) {
    auto endsWith = [path](std::string_view suffix) {
        return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
    };
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    return "text/html; charset=utf-8";
}

bool IsPlainHost(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

// One of the page's files, as a GET (or HEAD) of exactly its path. Called by the router on the
// pairing listener's thread.
ApiResponse Serve(const PairingAsset& asset, const ApiRequest& request) {
    // The router matches paths without regard to case; the page's files have exact names. An
    // upgrade that reached the router has no WebSocket service behind it.
    if (request.Path != asset.Path || request.WebSocketUpgrade)
        return ApiResponse::NotFound("no such endpoint: " + request.Path);
    ApiResponse response;
    response.Status = 200;
    response.ContentType = std::string(ContentTypeOf(asset.Path));
    response.Body = std::string(asset.Body);
    response.Headers = {
        {"Content-Security-Policy", PairingPage::ContentSecurityPolicy(request.Host)},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Permissions-Policy", "camera=(self), microphone=()"},
        // The page changes with the service; a phone must not keep an old script.
        {"Cache-Control", "no-cache"},
    };
    return response;
}

}  // namespace

std::string PairingPage::ContentSecurityPolicy(std::string_view host) {
    std::string connect = "connect-src 'self'";
    // Older Safari does not count wss:// of the page's own host as 'self'.
    if (IsPlainHost(host)) connect += " wss://" + std::string(host);
    return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
           "media-src 'self' mediastream: blob:; " +
           connect + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

void PairingPage::Configure(PairingServer& server, const PairingContext&) {
    // The files are built into the program and live as long as it.
    for (const PairingAsset& asset : PairingAssets())
        server.Routes.Add("GET", asset.Path, [&asset](ApiRequest& request) { return Serve(asset, request); });
}

PairingPage::Configurer PairingPage::After(Configurer first) {
    return [first = std::move(first)](PairingServer& server, const PairingContext& context) {
        if (first) first(server, context);
        Configure(server, context);
    };
}

}  // namespace server
