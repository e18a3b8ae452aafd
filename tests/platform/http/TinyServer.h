/*
 * Runs a loopback HTTP or HTTPS server inside the test process. The constructor returns with the
 * server listening; tests then register an answer or a handler per path and build full URLs to
 * request. Each request reaches one callback, which records it first and then looks up its path to
 * reply, redirect, stall or fall back to 404. Requests are served only while the context given at
 * construction is iterated. That callback and the accessors share the handlers, counts and records
 * without a lock, so pump the context and use the object from one thread.
 */
#pragma once
// A small SoupServer on 127.0.0.1 for the HTTP tests: answers chosen per path (status, body,
// content type), stalled answers that never come, counts and records of the requests it saw, and
// optionally TLS with given certificate files. It runs on the GLib context the test pumps.

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cassert>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_http {

struct TinyAnswer {
    // Not explicit, so a bare status converts: Answer("/x", 404) registers a 404 with an empty
    // body typed as JSON.
    TinyAnswer(int status = 200, std::string body = {}, std::string contentType = "application/json")
        : Status(status), Body(std::move(body)), ContentType(std::move(contentType)) {}

    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    // Never answers (the request hangs until the client gives up).
    bool Stall = false;
    // Set: a Location header (for redirects).
    std::string Location;
};

inline TinyAnswer Redirect(const std::string& location) {
    TinyAnswer answer;
    answer.Status = 302;
    answer.Location = location;
    return answer;
}

inline TinyAnswer Stalled() {
    TinyAnswer answer;
    answer.Stall = true;
    return answer;
}

struct SeenRequest {
    std::string Method;
    std::string Path;
    std::string Query;
    std::string Body;
    std::map<std::string, std::string> Headers;  // names in lower case
};

// The match is exact against lower-case keys, so "Content-Type" finds nothing. An absent header
// and an empty one both give an empty string.
inline std::string HeaderOf(const SeenRequest& seen, const std::string& lowerName) {
    auto it = seen.Headers.find(lowerName);
    return it == seen.Headers.end() ? std::string() : it->second;
}

class TinyServer {
public:
    using Handler = std::function<TinyAnswer(const SeenRequest&)>;

    // Plain HTTP, or HTTPS when both PEM files are given.
    explicit TinyServer(GMainContext* context, const std::string& certFile = {}, const std::string& keyFile = {})
        : _context(context) {
        // libsoup listens on the thread-default context, so the given one is made the default
        // during setup and popped at the end. Without this, pumping a context other than the
        // global one would serve nothing.
        g_main_context_push_thread_default(_context);
        GError* error = nullptr;
        GTlsCertificate* certificate = nullptr;
        if (!certFile.empty()) {
            certificate = g_tls_certificate_new_from_files(certFile.c_str(), keyFile.c_str(), &error);
            assert(certificate && "TinyServer: cannot read the certificate files");
        }
        // A null certificate leaves the server on plain HTTP. The server holds its own reference,
        // so the local one can be dropped next.
        _server = soup_server_new("tls-certificate", certificate, nullptr);
        if (certificate) g_object_unref(certificate);
        // The null path catches every request, which leaves routing to _handlers. The raw this
        // pointer requires the object to stay at one address.
        soup_server_add_handler(_server, nullptr, &TinyServer::OnRequest, this, nullptr);
        const bool listening = soup_server_listen_local(
            _server, 0, static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                             (certFile.empty() ? 0 : SOUP_SERVER_LISTEN_HTTPS)),
            &error);
        assert(listening && "TinyServer: cannot listen on 127.0.0.1");
        (void)listening;
        // Port 0 let the system pick a free port, so the real one is read back here for Url.
        GSList* uris = soup_server_get_uris(_server);
        _port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        _scheme = certFile.empty() ? "http" : "https";
        g_main_context_pop_thread_default(_context);
    }

    ~TinyServer() {
        // Releases the references OnRequest took for stalled requests.
        for (SoupServerMessage* message : _stalled) g_object_unref(message);
        soup_server_disconnect(_server);
        g_object_unref(_server);
    }

    TinyServer(const TinyServer&) = delete;
    TinyServer& operator=(const TinyServer&) = delete;

    int Port() const { return _port; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const {
        return _scheme + "://127.0.0.1:" + std::to_string(_port) + path;
    }

    // Keys leave out the query, so "/a?x=1" is answered by "/a". Registering a path again replaces
    // its former answer.
    void Answer(const std::string& path, TinyAnswer answer) {
        _handlers[path] = [answer](const SeenRequest&) { return answer; };
    }
    void Handle(const std::string& path, Handler handler) { _handlers[path] = std::move(handler); }

    // Requests that stalled or got the 404 count too.
    int Hits(const std::string& path) const {
        auto it = _hits.find(path);
        return it == _hits.end() ? 0 : it->second;
    }
    int TotalHits() const {
        int total = 0;
        for (const auto& [path, count] : _hits) total += count;
        return total;
    }
    // This is the live vector, which grows with each request, so references to its elements may
    // not survive further pumping.
    const std::vector<SeenRequest>& Seen() const { return _seen; }

private:
    // Called on the test's context while it is pumped.
    static void OnRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<TinyServer*>(data);
        SeenRequest seen;
        seen.Method = soup_server_message_get_method(message);
        seen.Path = path;
        GUri* uri = soup_server_message_get_uri(message);
        if (g_uri_get_query(uri)) seen.Query = g_uri_get_query(uri);
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        if (body && body->length > 0) seen.Body.assign(body->data, static_cast<std::size_t>(body->length));
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
            // A header sent twice keeps only its last value.
            seen.Headers[lower] = value;
        }
        // Recorded before the lookup, so unregistered paths are counted and a handler already
        // finds its own request in Hits and Seen.
        ++self->_hits[seen.Path];
        self->_seen.push_back(seen);
        auto handler = self->_handlers.find(seen.Path);
        if (handler == self->_handlers.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "no such path", 12);
            return;
        }
        TinyAnswer answer = handler->second(seen);
        if (answer.Stall) {
            // Pausing stops libsoup from sending a response when this callback returns; the extra
            // reference keeps the message alive until the destructor.
            soup_server_message_pause(message);
            self->_stalled.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
            return;
        }
        soup_server_message_set_status(message, static_cast<guint>(answer.Status), nullptr);
        if (!answer.Location.empty())
            soup_message_headers_replace(soup_server_message_get_response_headers(message), "Location",
                                         answer.Location.c_str());
        // The body must be copied because answer is destroyed on return.
        soup_server_message_set_response(message, answer.ContentType.c_str(), SOUP_MEMORY_COPY,
                                         answer.Body.data(), answer.Body.size());
    }

    GMainContext* _context;
    SoupServer* _server = nullptr;
    int _port = 0;
    std::string _scheme;
    std::map<std::string, Handler> _handlers;
    std::map<std::string, int> _hits;
    std::vector<SeenRequest> _seen;
    std::vector<SoupServerMessage*> _stalled;
};

}  // namespace testing_http
