/*
 * Start opens a listener on a free local port, builds the sign-in address with that port and a
 * fresh `state`, arms a timer and hands the address to the opener. From then on the GLib main
 * context drives the flow: OnCallback or OnTimeout, or a caller's Cancel, leads to Finish, which
 * lets one answer through by clearing `_waiting` first. The server object outlives the answer so
 * the last page can still be written; the next Start or the destructor releases it through
 * StopListener.
 */
#include "platform/bridges/LoopbackSignIn.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <cstring>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace platform {
namespace {

void Respond(SoupServerMessage* message, unsigned status, const std::string& heading, const std::string& text) {
    const std::string body = "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Stepback</title>"
                             "</head><body style=\"font-family:sans-serif;max-width:28rem;margin:3rem auto\"><h1>" +
                             heading + "</h1><p>" + text + "</p></body></html>";
    soup_server_message_set_status(message, status, nullptr);
    // SOUP_MEMORY_COPY is needed because `body` is a local that is gone before the response is
    // written.
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, body.data(), body.size());
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control", "no-store");
}

// A request without a query string has a null table. The returned text belongs to the table, so it
// must be copied to outlast the handler.
const char* QueryValue(GHashTable* query, const char* key) {
    return query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
}

// Compares without an early exit, so the time taken says nothing about how much of the state matched.
bool SameSecret(const std::string& a, const char* b) {
    if (!b) return false;
    const std::size_t length = std::strlen(b);
    if (length != a.size()) return false;
    unsigned char difference = 0;
    // Differing bits pile up in `difference`: `a1` against `a3` leaves 0x02, and nothing later can
    // clear it. The equal lengths checked above keep both indexes in range.
    for (std::size_t i = 0; i < length; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Once the last response was written, the listener closes (disconnecting earlier would cut it off).
// The handler holds its own reference to the server, so it is safe whatever became of the flow.
void CloseAfterResponse(SoupServer* server, SoupServerMessage* message) {
    // Two references are taken: one lives as long as the signal connection, the other as long as
    // the idle source. The idle step moves the disconnect out of the signal's own emission.
    g_signal_connect_data(
        message, "finished",
        G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer s) -> gboolean {
                    soup_server_disconnect(SOUP_SERVER(s));
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(data), g_object_unref);
        }),
        g_object_ref(server), [](gpointer data, GClosure*) { g_object_unref(data); }, G_CONNECT_DEFAULT);
}

// With no reserved characters allowed, `:` becomes `%3A` and `/` becomes `%2F`, so the redirect
// address stays one query value. GLib allocates the result, hence the copy and g_free.
std::string Escape(const std::string& text) {
    char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string out(escaped);
    g_free(escaped);
    return out;
}

}  // namespace

LoopbackSignIn::LoopbackSignIn(std::string authorizeUrl, Opener opener, double timeoutSeconds)
    : _authorizeUrl(std::move(authorizeUrl)), _opener(std::move(opener)), _timeoutSeconds(timeoutSeconds) {}

// StopListener must run here because the timer and the server handler both hold a raw pointer to
// this object.
LoopbackSignIn::~LoopbackSignIn() {
    _waiting = false;
    StopListener();
}

std::string LoopbackSignIn::RandomState() {
    std::random_device device;
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) {
        const unsigned byte = device() & 0xff;
        // High half first: byte 0xa7 gives `a`, then `7`.
        out += digits[byte >> 4];
        out += digits[byte & 0xf];
    }
    return out;
}

std::string LoopbackSignIn::BridgeMessageJson(int code, const std::string& message) {
    // The ordered type keeps the keys in insertion order: Code, Message, Type.
    nlohmann::ordered_json json;
    json["Code"] = code;
    json["Message"] = message;
    json["Type"] = "Login";
    return json.dump();
}

engine::Result<void> LoopbackSignIn::Start(Done done) {
    if (_waiting) return engine::Failure("a sign-in is already waiting for the browser");
    if (_authorizeUrl.empty()) return engine::Failure("no sign-in address is configured");
    StopListener();  // the finished flow's listener, if any

    _server = soup_server_new(nullptr, nullptr);
    // Called on this thread's default main context when the browser comes back.
    soup_server_add_handler(_server, "/callback", &LoopbackSignIn::OnCallback, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port, which is read back from the server's addresses
    // below.
    if (!soup_server_listen_local(_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        StopListener();
        return engine::Failure("cannot listen on 127.0.0.1: " + text);
    }
    GSList* uris = soup_server_get_uris(_server);
    int port = 0;
    if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (port <= 0) {
        StopListener();
        return engine::Failure("the loopback listener has no port");
    }

    _state = RandomState();
    _redirectUri = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    // An address already holding `?x=1` continues with `&redirect_uri=`; one without a query
    // starts it with `?`.
    const std::string url = _authorizeUrl + (_authorizeUrl.find('?') == std::string::npos ? "?" : "&") +
                            "redirect_uri=" + Escape(_redirectUri) + "&state=" + Escape(_state);
    // Callback, flag and timer are set before the opener runs, so the flow is ready for a return
    // as soon as the browser has the address. A failing opener therefore has to undo them, and
    // StopListener removes the timer along with the server.
    _done = std::move(done);
    _waiting = true;
    _timedOut = false;
    _timeoutSource = g_timeout_add(static_cast<guint>(_timeoutSeconds * 1000), &LoopbackSignIn::OnTimeout, this);
    if (!_opener || !_opener(url)) {
        _waiting = false;
        _done = nullptr;
        StopListener();
        return engine::Failure("cannot open the sign-in page in a browser");
    }
    engine::Log::Info("Sign-in: waiting for the browser on " + _redirectUri);
    return {};
}

void LoopbackSignIn::Cancel() {
    if (_waiting) Finish(CodeUserCancel, "", true);
}

int LoopbackSignIn::OnTimeout(void* self) {
    auto* flow = static_cast<LoopbackSignIn*>(self);
    // Returning G_SOURCE_REMOVE already removes this source; clearing the id keeps Finish from
    // removing it too. `_timedOut` is set before Finish so that Done can already read it through
    // TimedOut.
    flow->_timeoutSource = 0;
    flow->_timedOut = true;
    engine::Log::Warning("Sign-in: no answer from the browser in time");
    flow->Finish(CodeUserCancel, "", true);
    return G_SOURCE_REMOVE;
}

void LoopbackSignIn::OnCallback(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                                void* self) {
    auto* flow = static_cast<LoopbackSignIn*>(self);
    // libsoup also passes paths below the registered one, such as `/callback/x`, to this handler,
    // so the exact path is checked.
    if (std::strcmp(path, "/callback") != 0 || std::strcmp(soup_server_message_get_method(message), "GET") != 0) {
        Respond(message, SOUP_STATUS_NOT_FOUND, "无法识别的请求", "Stepback 只接受登录页面的返回。");
        return;
    }
    if (!flow->_waiting) {
        Respond(message, SOUP_STATUS_GONE, "登录已结束", "这次登录已经结束，请回到 Stepback 重新登录。");
        return;
    }
    // This comes before `error` and `code` are looked at, so a return with a wrong state cannot
    // even cancel the flow.
    if (!SameSecret(flow->_state, QueryValue(query, "state"))) {
        // Not the page this flow opened (an old tab, or another site): refuse and keep waiting.
        engine::Log::Warning("Sign-in: refused a browser return with a wrong state");
        Respond(message, SOUP_STATUS_BAD_REQUEST, "登录请求无效", "这个登录链接不是本次登录打开的，请回到 Stepback 重新登录。");
        return;
    }
    const char* code = QueryValue(query, "code");
    // A missing or empty code counts as cancelled, just like an `error` value.
    if (QueryValue(query, "error") || !code || !*code) {
        Respond(message, SOUP_STATUS_OK, "已取消登录", "可以关闭这个页面，回到 Stepback。");
        CloseAfterResponse(server, message);
        flow->Finish(CodeUserCancel, "", false);
        return;
    }
    Respond(message, SOUP_STATUS_OK, "登录完成，可以回到 Stepback 了", "这个页面可以关闭。");
    // The response is set and the delayed close arranged before Finish runs Done; passing false
    // there keeps the connection open until the page has been sent.
    CloseAfterResponse(server, message);
    flow->Finish(CodeOk, code, false);
}

void LoopbackSignIn::Finish(int code, const std::string& authorizationCode, bool closeNow) {
    if (!_waiting) return;
    _waiting = false;
    if (_timeoutSource) {
        g_source_remove(_timeoutSource);
        _timeoutSource = 0;
    }
    if (closeNow && _server) soup_server_disconnect(_server);
    // Done is moved to a local and the member cleared before the call, so the callback finds this
    // flow already ended and may start another without its new `_done` being wiped afterwards.
    Done done = std::move(_done);
    _done = nullptr;
    if (done) done(BridgeMessageJson(code, authorizationCode));
}

// Can be called repeatedly: each handle is cleared once released. It leaves `_waiting` and `_done`
// alone, so callers ending a live flow reset those themselves.
void LoopbackSignIn::StopListener() {
    if (_timeoutSource) {
        g_source_remove(_timeoutSource);
        _timeoutSource = 0;
    }
    if (_server) {
        soup_server_disconnect(_server);
        g_object_unref(_server);
        _server = nullptr;
    }
}

}  // namespace platform
