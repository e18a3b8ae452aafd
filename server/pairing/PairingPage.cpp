#include "server/pairing/PairingPage.h"

#include <libsoup/soup.h>

#include <cstring>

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

const PairingAsset* Find(std::string_view path) {
    for (const PairingAsset& asset : PairingAssets())
        if (asset.Path == path) return &asset;
    return nullptr;
}

// An early handler, so that it answers before the relay's "/" handler (which refuses everything
// but the WebSocket upgrade) and the upgrade itself is never touched. Called by libsoup on the
// pairing listener's thread once a request's headers are in.
void OnRequestHeaders(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
    const char* method = soup_server_message_get_method(message);
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) return;
    SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
    const char* upgrade = soup_message_headers_get_one(request, "Upgrade");
    if (upgrade && g_ascii_strcasecmp(upgrade, "websocket") == 0) return;
    const PairingAsset* asset = Find(path);
    if (!asset) return;

    const char* host = soup_message_headers_get_one(request, "Host");
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Content-Security-Policy",
                                 PairingPage::ContentSecurityPolicy(host ? host : "").c_str());
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(headers, "X-Frame-Options", "DENY");
    soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
    soup_message_headers_replace(headers, "Permissions-Policy", "camera=(self), microphone=()");
    // The page changes with the service; a phone must not keep an old script.
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    // The bytes are built into the program and live as long as it.
    soup_server_message_set_response(message, std::string(ContentTypeOf(asset->Path)).c_str(), SOUP_MEMORY_STATIC,
                                     asset->Body.data(), asset->Body.size());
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

void PairingPage::Configure(SoupServer* server, const PairingContext&) {
    soup_server_add_early_handler(server, "/", OnRequestHeaders, nullptr, nullptr);
}

PairingPage::Configurer PairingPage::After(Configurer first) {
    return [first = std::move(first)](SoupServer* server, const PairingContext& context) {
        if (first) first(server, context);
        Configure(server, context);
    };
}

}  // namespace server
