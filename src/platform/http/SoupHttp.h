#pragma once
// platform::Http on libsoup-3. One SoupSession works on the app's GLib main context, the one the
// frame loop pumps, so every libsoup callback (and so every request's completion) runs on the main
// thread during the pump; nothing here takes a lock. That context must be the main thread's
// thread-default context (the global default one, or one the thread pushed for its whole life):
// libsoup starts later steps of a request (connections, redirects) on the thread-default context
// of the moment, not on the one the request began on.
//
// Trust: the system's certificate store, plus one extra certificate authority (the local
// service's, from the settings). libsoup lets a session have only one GTlsDatabase, and a file
// database would replace the system store, so the session keeps the system store and a
// certificate it rejects is checked again in the message's accept-certificate handler: accepted
// only when g_tls_certificate_verify finds a chain ending at the extra authority, with the host
// name matching and the dates valid. Nothing else is ever accepted.
//
// Time limits: a request that has not reached its server (connection and TLS handshake done,
// request headers written) within ConnectSeconds of starting to connect fails with "Connection
// timed out: ...", and one that sees no traffic in either direction for IdleSeconds fails with
// "Request timed out: ...". Waiting in the queue for a free connection counts as neither.
//
// Redirects are followed; an "Authorization" header is dropped when a redirect leads to another
// origin, so a token meant for one service never reaches another host.
//
// Implements: Send, Download (streamed to "<path>.part", then renamed), GetPicture (PNG/JPEG),
// PostForm (RFC 7578). Not: cookies, proxies set by the app, HTTP authentication dialogs.

#include <memory>
#include <string>

#include "engine/Result.h"
#include "platform/http/Http.h"

typedef struct _GMainContext GMainContext;

namespace platform {

struct SoupHttpOptions {
    // The context the frame loop pumps; null means the global default context.
    GMainContext* Context = nullptr;
    // A PEM certificate authority trusted in addition to the system store; empty for none.
    std::string CaFile;
    double ConnectSeconds = 15;
    double IdleSeconds = 60;
    // Largest answer body kept in memory (Send, GetPicture); downloads into files have no limit.
    std::size_t MaxBodyBytes = 256u * 1024 * 1024;
    std::string UserAgent = "Stepback/0.1";
};

class SoupHttp final : public Http {
public:
    // Fails when the CA file cannot be read.
    static engine::Result<std::unique_ptr<SoupHttp>> Create(SoupHttpOptions options);
    ~SoupHttp() override;
    SoupHttp(const SoupHttp&) = delete;
    SoupHttp& operator=(const SoupHttp&) = delete;

    std::unique_ptr<HttpRequest> Send(HttpMethod method, std::string_view url,
                                      const std::vector<HttpHeader>& headers, std::string body) override;
    std::unique_ptr<HttpRequest> Download(std::string_view url, const std::vector<HttpHeader>& headers,
                                          std::string path) override;
    std::unique_ptr<HttpRequest> GetPicture(std::string_view url,
                                            const std::vector<HttpHeader>& headers) override;
    std::unique_ptr<HttpRequest> PostForm(std::string_view url, const std::vector<HttpHeader>& headers,
                                          const std::vector<FormPart>& parts) override;

    // Requests started so far (for tests and benchmarks that count network traffic).
    std::size_t RequestsStarted() const;

    struct Impl;

private:
    explicit SoupHttp(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform
