#include "platform/ws/SoupWebSocket.h"

#include <libsoup/soup.h>

#include <deque>
#include <filesystem>
#include <utility>

#include "engine/Log.h"
#include "engine/RateLimitedWarning.h"
#include "platform/net/ExtraCertificateAuthority.h"

namespace platform {

struct SoupWebSocketClient::Impl {
    GMainContext* Context = nullptr;
    SoupSession* Session = nullptr;
    std::shared_ptr<ExtraCertificateAuthority> ExtraCa;
    SoupWebSocketOptions Options;

    ~Impl() {
        if (Session) g_object_unref(Session);
        if (Context) g_main_context_unref(Context);
    }
};

namespace {

// Makes `context` the thread's default for the libsoup calls in scope: libsoup attaches its
// sources to the thread-default context of the moment.
class ContextScope {
public:
    explicit ContextScope(GMainContext* context) : _context(context) { g_main_context_push_thread_default(_context); }
    ~ContextScope() { g_main_context_pop_thread_default(_context); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* _context;
};

class SoupWebSocketConnection;

// What libsoup's callbacks point at. It outlives the connection object while a connect is in
// flight (the callback frees it); Owner is cleared when the connection object goes.
struct Core {
    std::shared_ptr<SoupWebSocketClient::Impl> Client;
    SoupWebSocketConnection* Owner = nullptr;
    SoupWebsocketConnection* Socket = nullptr;
    GCancellable* Cancellable = nullptr;
    GSource* Timeout = nullptr;
    // The upgrade request while the connect is in flight: its answer's status tells a refusal.
    SoupMessage* Handshake = nullptr;
    bool SawError = false;

    ~Core() {
        if (Handshake) g_object_unref(Handshake);
    }
};

class SoupWebSocketConnection final : public WebSocketConnection {
public:
    SoupWebSocketConnection(std::shared_ptr<SoupWebSocketClient::Impl> client, std::string url,
                            WebSocketHeaders headers)
        : _url(std::move(url)), _headers(std::move(headers)), _core(std::make_shared<Core>()) {
        _core->Client = std::move(client);
        _core->Owner = this;
    }

    ~SoupWebSocketConnection() override {
        // No callback may reach this object any more.
        _core->Owner = nullptr;
        if (_core->Cancellable) g_cancellable_cancel(_core->Cancellable);
        DropTimeout(*_core);
        if (_core->Socket) {
            g_signal_handlers_disconnect_by_data(_core->Socket, _core.get());
            if (soup_websocket_connection_get_state(_core->Socket) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(_core->Socket, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
            g_object_unref(_core->Socket);
            _core->Socket = nullptr;
        }
    }

    void Connect() override {
        if (_state != State::Made) {
            engine::Log::Error("WebSocket: Connect called twice on one connection to " + _url);
            return;
        }
        _state = State::Connecting;
        SoupMessage* message = soup_message_new(SOUP_METHOD_GET, _url.c_str());
        if (!message) {
            // Reported like any failed connect, but from the pump, as the caller expects.
            Defer([](SoupWebSocketConnection& self) { self.Fail("invalid WebSocket address: " + self._url); });
            return;
        }
        SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message);
        for (const auto& [name, value] : _headers)
            soup_message_headers_replace(requestHeaders, name.c_str(), value.c_str());
        auto& client = *_core->Client;
        if (client.ExtraCa) client.ExtraCa->Attach(message);
        _core->Cancellable = g_cancellable_new();
        {
            ContextScope scope(client.Context);
            auto* keep = new std::shared_ptr<Core>(_core);
            soup_session_websocket_connect_async(client.Session, message, nullptr, nullptr, G_PRIORITY_DEFAULT,
                                                 _core->Cancellable, OnConnected, keep);
            if (client.Options.ConnectTimeoutSeconds > 0) {
                _core->Timeout = g_timeout_source_new_seconds(static_cast<guint>(client.Options.ConnectTimeoutSeconds));
                g_source_set_callback(_core->Timeout, OnConnectTimeout, _core.get(), nullptr);
                g_source_attach(_core->Timeout, client.Context);
            }
        }
        _core->Handshake = message;  // our reference, dropped when the connect ends
    }

    void SendText(std::string_view text) override {
        if (_state != State::Open || !_core->Socket) {
            // A sender that keeps going while the socket is down would write this once per message.
            _notOpen.Warn(_url, "WebSocket: not open, a message to " + _url + " was dropped");
            return;
        }
        const std::string copy(text);
        soup_websocket_connection_send_text(_core->Socket, copy.c_str());
    }

    void Close(int code) override {
        switch (_state) {
            case State::Made:
                _state = State::Closed;
                return;
            case State::Connecting:
                // The connect callback sees the cancellation and reports the close.
                _closeRequested = true;
                g_cancellable_cancel(_core->Cancellable);
                return;
            case State::Open:
                _state = State::Closing;
                // The peer may have begun the closing handshake already (libsoup then answered
                // it); its "closed" signal follows without a second close frame from us.
                if (soup_websocket_connection_get_state(_core->Socket) == SOUP_WEBSOCKET_STATE_OPEN)
                    soup_websocket_connection_close(_core->Socket, static_cast<gushort>(code), nullptr);
                return;
            case State::Closing:
            case State::Closed: return;
        }
    }

    void DispatchMessageQueue() override {
        _notOpen.Flush();
        // Handlers may close or even replace this connection; take the queue first.
        std::deque<std::string> batch;
        batch.swap(_received);
        while (!batch.empty()) {
            std::string text = std::move(batch.front());
            batch.pop_front();
            if (OnMessage) OnMessage(text);
        }
    }

    State GetState() const override { return _state; }

private:
    // --- libsoup and GIO callbacks, all on the client's context (the main thread) ---

    static void OnConnected(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Core>> keep(static_cast<std::shared_ptr<Core>*>(data));
        Core& core = **keep;
        GError* error = nullptr;
        SoupWebsocketConnection* socket =
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        DropTimeout(core);
        if (core.Cancellable) {
            g_object_unref(core.Cancellable);
            core.Cancellable = nullptr;
        }
        const guint status = core.Handshake ? soup_message_get_status(core.Handshake) : SOUP_STATUS_NONE;
        if (core.Handshake) {
            g_object_unref(core.Handshake);
            core.Handshake = nullptr;
        }
        SoupWebSocketConnection* self = core.Owner;
        if (!socket) {
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            std::string text = error ? error->message : "unknown error";
            g_clear_error(&error);
            if (!self) return;
            if (cancelled && self->_closeRequested) {
                self->Closed(1006);
            } else if (status == SOUP_STATUS_UNAUTHORIZED || status == SOUP_STATUS_FORBIDDEN) {
                // The server turned the upgrade away by its rules (a token it does not accept):
                // told as the close code of a policy refusal, which callers do not retry blindly.
                self->Fail("the server refused the WebSocket upgrade (HTTP " + std::to_string(status) + "): " + text,
                           1008);
            } else {
                self->Fail(text);
            }
            return;
        }
        if (!self) {
            soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
            g_object_unref(socket);
            return;
        }
        core.Socket = socket;  // owned: unreffed by the connection object
        const auto& options = core.Client->Options;
        if (options.MaxIncomingPayloadBytes > 0)
            soup_websocket_connection_set_max_incoming_payload_size(socket, static_cast<guint64>(options.MaxIncomingPayloadBytes));
        if (options.KeepaliveSeconds > 0)
            soup_websocket_connection_set_keepalive_interval(socket, static_cast<guint>(options.KeepaliveSeconds));
        g_signal_connect(socket, "message", G_CALLBACK(OnSocketMessage), &core);
        g_signal_connect(socket, "error", G_CALLBACK(OnSocketError), &core);
        g_signal_connect(socket, "closed", G_CALLBACK(OnSocketClosed), &core);
        self->_state = State::Open;
        if (self->OnOpen) self->OnOpen();
    }

    static gboolean OnConnectTimeout(gpointer data) {
        Core& core = *static_cast<Core*>(data);
        // The source ends with this call; let go of our reference to it.
        GSource* source = std::exchange(core.Timeout, nullptr);
        g_source_unref(source);
        if (core.Cancellable) g_cancellable_cancel(core.Cancellable);
        if (core.Owner) core.Owner->_timedOut = true;
        return G_SOURCE_REMOVE;
    }

    static void OnSocketMessage(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
        Core& core = *static_cast<Core*>(data);
        if (!core.Owner || type != SOUP_WEBSOCKET_DATA_TEXT) return;
        gsize size = 0;
        const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        core.Owner->_received.emplace_back(p ? p : "", size);
    }

    static void OnSocketError(SoupWebsocketConnection*, GError* error, gpointer data) {
        Core& core = *static_cast<Core*>(data);
        core.SawError = true;
        if (core.Owner && core.Owner->OnError) core.Owner->OnError(error ? error->message : "unknown error");
    }

    static void OnSocketClosed(SoupWebsocketConnection* socket, gpointer data) {
        Core& core = *static_cast<Core*>(data);
        int code = soup_websocket_connection_get_close_code(socket);
        // No close frame after a failure: the abnormal closure code of RFC 6455.
        if (code == 0 && core.SawError) code = 1006;
        if (core.Owner) core.Owner->Closed(code);
    }

    static void DropTimeout(Core& core) {
        if (!core.Timeout) return;
        g_source_destroy(core.Timeout);
        g_source_unref(core.Timeout);
        core.Timeout = nullptr;
    }

    void Fail(const std::string& text, int code = 1006) {
        const std::string reason = _timedOut ? "connection timed out: " + text : text;
        if (OnError) OnError(reason);
        Closed(code);
    }

    void Closed(int code) {
        if (_state == State::Closed) return;
        _state = State::Closed;
        if (OnClose) OnClose(code);
    }

    // Runs `f` on the client's context at its next pump, unless this object is gone by then.
    template <class F>
    void Defer(F f) {
        struct Call {
            std::weak_ptr<platform::Core> Target;
            F Function;
        };
        auto* call = new Call{_core, std::move(f)};
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* c = static_cast<Call*>(data);
                if (auto core = c->Target.lock(); core && core->Owner) c->Function(*core->Owner);
                return G_SOURCE_REMOVE;
            },
            call, [](gpointer data) { delete static_cast<Call*>(data); });
        g_source_attach(source, _core->Client->Context);
        g_source_unref(source);
    }

    std::string _url;
    WebSocketHeaders _headers;
    std::shared_ptr<Core> _core;
    State _state = State::Made;
    bool _closeRequested = false;
    bool _timedOut = false;
    std::deque<std::string> _received;
    engine::RateLimitedWarning _notOpen;
};

}  // namespace

engine::Result<std::unique_ptr<SoupWebSocketClient>> SoupWebSocketClient::Create(SoupWebSocketOptions options) {
    auto impl = std::make_shared<Impl>();
    impl->Options = options;
    impl->Context = g_main_context_ref(options.Context ? options.Context : g_main_context_default());
    if (!options.CaFile.empty()) {
        auto authority = ExtraCertificateAuthority::Load(options.CaFile);
        if (!authority) return engine::Failure(authority.Error());
        impl->ExtraCa = std::move(authority).Value();
    }
    {
        ContextScope scope(impl->Context);
        impl->Session = soup_session_new_with_options("timeout", 0u, "idle-timeout", 0u, nullptr);
    }
    return std::unique_ptr<SoupWebSocketClient>(new SoupWebSocketClient(std::move(impl)));
}

SoupWebSocketClient::~SoupWebSocketClient() = default;

std::unique_ptr<WebSocketConnection> SoupWebSocketClient::Create(const std::string& url, WebSocketHeaders headers) {
    return std::make_unique<SoupWebSocketConnection>(_impl, url, std::move(headers));
}

}  // namespace platform
