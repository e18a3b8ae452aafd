/*
 * Checks the relay settings and derives time-limited credentials from them. Check runs each
 * address through IsRelayUrl and stops at the first problem. Make builds the user name from the
 * expiry time and a cleaned id, then has Password sign exactly that text. Make checks nothing in
 * the options itself, so they have to pass Check first.
 */
#include "server/TurnCredentials.h"

#include <glib.h>

namespace server {
namespace {

// Colons and brackets let in a port and an IPv6 literal such as [2001:db8::1]:3478; '@' is
// missing, so a user part is refused.
bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':' || c == '[' || c == ']';
}

}  // namespace

bool TurnCredentials::IsRelayUrl(std::string_view url) {
    std::string_view rest;
    if (url.rfind("turn:", 0) == 0) rest = url.substr(5);
    else if (url.rfind("turns:", 0) == 0) rest = url.substr(6);
    else return false;
    // The query must match as a whole, so a second parameter is refused.
    // "turn:host:3478?transport=tcp" leaves "host:3478" for the checks below.
    if (const size_t query = rest.find('?'); query != std::string_view::npos) {
        const std::string_view transport = rest.substr(query);
        if (transport != "?transport=udp" && transport != "?transport=tcp") return false;
        rest = rest.substr(0, query);
    }
    // A leading colon means a port without a host, as in "turn::3478".
    if (rest.empty() || rest.size() > 260 || rest.front() == ':') return false;
    for (char c : rest)
        if (!IsHostCharacter(c)) return false;
    return true;
}

service::Result<void> TurnCredentials::Check(const TurnOptions& options) {
    // Both empty means no relay; just one of them set is refused below.
    if (options.Urls.empty() && options.Secret.empty()) return {};
    if (options.Urls.empty())
        return service::Fail("TURN relay: a shared secret was given but no relay address (turn:host:port)");
    for (const std::string& url : options.Urls)
        if (!IsRelayUrl(url))
            return service::Fail("TURN relay: \"" + url.substr(0, 200) +
                                 "\" is not a relay address (like turn:turn.example.org:3478, "
                                 "turn:turn.example.org:3478?transport=tcp or turns:turn.example.org:5349)");
    if (options.Secret.empty())
        return service::Fail("TURN relay: the shared secret is missing (the relay's static-auth-secret)");
    if (options.Secret.size() < MinSecretLength)
        return service::Fail("TURN relay: the shared secret is shorter than " + std::to_string(MinSecretLength) +
                             " characters; make a long random one (openssl rand -hex 32)");
    // Unsigned, so that bytes from 0x80 up do not turn negative and count as control characters.
    for (unsigned char c : options.Secret)
        if (c < 0x20 || c == 0x7F) return service::Fail("TURN relay: the shared secret holds a control character");
    if (options.LifetimeSeconds < MinLifetimeSeconds || options.LifetimeSeconds > MaxLifetimeSeconds)
        return service::Fail("TURN relay: the credential lifetime must be " + std::to_string(MinLifetimeSeconds) +
                             " to " + std::to_string(MaxLifetimeSeconds) + " seconds");
    return {};
}

TurnGrant TurnCredentials::Make(const TurnOptions& options, std::string_view id, int64_t nowSeconds) {
    std::string safeId(id.substr(0, 128));
    for (char& c : safeId) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        // This also replaces ':', which leaves the one after the expiry time as the only colon in
        // the user name.
        if (!plain) c = '_';
    }
    TurnGrant grant;
    grant.Urls = options.Urls;
    grant.LifetimeSeconds = options.LifetimeSeconds;
    // At time 1000 with a lifetime of 600, the id "a:b" gives "1600:a_b".
    grant.Username = std::to_string(nowSeconds + options.LifetimeSeconds) + ":" + safeId;
    grant.Password = Password(options.Secret, grant.Username);
    return grant;
}

std::string TurnCredentials::Password(std::string_view secret, std::string_view userName) {
    GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(secret.data()), secret.size());
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(userName.data()), static_cast<gssize>(userName.size()));
    guint8 digest[20];
    // Goes in as the buffer's size and comes back as the digest's length, 20 bytes for SHA-1.
    gsize length = sizeof digest;
    g_hmac_get_digest(hmac, digest, &length);
    g_hmac_unref(hmac);
    gchar* encoded = g_base64_encode(digest, length);
    std::string password = encoded;
    g_free(encoded);
    return password;
}

}  // namespace server
