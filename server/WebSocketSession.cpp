#include "server/WebSocketSession.h"

#include <openssl/ssl.h>

#include <boost/beast/core/buffers_to_string.hpp>

#include "engine/Log.h"
#include "server/ListenerWorker.h"

namespace boost::beast {

// The end of a WebSocket's close handshake over the listener's TLS stream, found by Beast through
// argument-dependent lookup in place of its own, which waits for the peer's close_notify: many
// clients never send one, and the connection would stay until a timeout. Ours goes out and the
// peer's is taken as given. Called by Beast on the connection's thread.
template <class TeardownHandler>
void async_teardown(role_type, asio::ssl::stream<tcp_stream>& stream, TeardownHandler&& handler) {
    SSL_set_shutdown(stream.native_handle(), SSL_RECEIVED_SHUTDOWN);
    stream.async_shutdown(std::forward<TeardownHandler>(handler));
}

inline void teardown(role_type, asio::ssl::stream<tcp_stream>& stream, error_code& ec) {
    SSL_set_shutdown(stream.native_handle(), SSL_RECEIVED_SHUTDOWN);
    stream.shutdown(ec);
}

}  // namespace boost::beast

namespace server {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// How long the close handshake may take before the connection is cut.
constexpr auto CloseTime = std::chrono::seconds(5);

}  // namespace

WebSocketSession::WebSocketSession(ListenerWorker& worker, TlsStream stream, ConnectionSlot slot,
                                   WebSocketOptions options)
    : _worker(worker),
      _socket(std::move(stream)),
      _slot(std::move(slot)),
      _options(options),
      _pingTimer(worker.Context()),
      _closeTimer(worker.Context()) {}

WebSocketSession::~WebSocketSession() {
    if (_id != 0) _worker.Unregister(_id);
}

void WebSocketSession::Accept(Upgrade upgrade, ApiRequest request, WebSocketService& service) {
    _id = _worker.Register(weak_from_this());
    _upgrade = std::move(upgrade);
    _request = std::move(request);
    const HttpLimits& limits = _worker.Limits();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(limits.WebSocketHandshakeSeconds);
    // Silence is judged by Ping below: Beast's own idle timer (Boost 1.74) restarts only when a
    // message starts, so a peer that answers every ping but says nothing would be cut.
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    _socket.set_option(timeouts);
    // The decorator is called by Beast on the worker's thread as it writes the 101 answer.
    _socket.set_option(websocket::stream_base::decorator(
        [server = _worker.Config().ServerHeader](websocket::response_type& answer) {
            answer.set(beast::http::field::server, server);
        }));
    _socket.read_message_max(static_cast<uint64_t>(std::max<int64_t>(_options.MaxMessageBytes, 1)));
    // Called by Beast on the worker's thread for each control frame that arrives.
    _socket.control_callback([this](websocket::frame_type kind, beast::string_view) {
        _lastHeard = std::chrono::steady_clock::now();
        if (kind == websocket::frame_type::pong && _events.Pong) _events.Pong();
    });
    // Called by Asio on the worker's thread once the handshake is done or failed. The service is
    // the handler's, which outlives every connection of the worker.
    _socket.async_accept(_upgrade, [self = shared_from_this(), service = &service](boost::system::error_code ec) {
        if (ec) {
            self->_worker.Failures().Warn("websocket handshake", self->_worker.Config().Name +
                                                                     ": WebSocket handshake failed: " + ec.message());
            self->End();
            self->Cut();
            return;
        }
        self->_accepted = true;
        websocket::stream_base::timeout open{};
        open.handshake_timeout = CloseTime;
        open.idle_timeout = websocket::stream_base::none();
        open.keep_alive_pings = false;
        self->_lastHeard = std::chrono::steady_clock::now();
        self->_socket.set_option(open);
        service->Opened(self->_request, self);
        self->Read();
        if (self->_worker.Stopping()) self->Close(1001, "service stopping");
        if (!self->_closing && self->_options.PingSeconds > 0) self->Ping();
    });
}

void WebSocketSession::Listen(WebSocketEvents events) { _events = std::move(events); }

void WebSocketSession::Read() {
    // Called by Asio on the worker's thread with each whole message, or with the end of the
    // connection (its close handshake, a too large message, a timeout, an error).
    _socket.async_read(_incoming, [self = shared_from_this()](boost::system::error_code ec, size_t) {
        if (ec) {
            self->End();
            self->Cut();
            return;
        }
        if (!self->_socket.got_text()) {
            self->_incoming.consume(self->_incoming.size());
            self->Close(1003, "text messages only");
            self->Read();
            return;
        }
        self->_lastHeard = std::chrono::steady_clock::now();
        std::string text = beast::buffers_to_string(self->_incoming.data());
        self->_incoming.consume(self->_incoming.size());
        if (self->_events.Text && !self->_closing) self->_events.Text(text);
        self->Read();
    });
}

void WebSocketSession::SendText(std::string text) {
    if (!IsOpen()) return;
    _queue.push_back(std::move(text));
    WriteNext();
}

void WebSocketSession::WriteNext() {
    if (_writing || _queue.empty() || _ended) return;
    _writing = true;
    _socket.text(true);
    // Called by Asio on the worker's thread once the front message went out.
    _socket.async_write(asio::buffer(_queue.front()), [self = shared_from_this()](boost::system::error_code ec, size_t) {
        self->_writing = false;
        if (!self->_queue.empty()) self->_queue.pop_front();
        if (ec) {
            self->_queue.clear();
            self->Cut();
            return;
        }
        if (!self->_queue.empty())
            self->WriteNext();
        else if (self->_closing)
            self->SendCloseWhenFree();
    });
}

void WebSocketSession::Ping() {
    _pingTimer.expires_after(std::chrono::seconds(_options.PingSeconds));
    // Called by Asio on the worker's thread each period, or cancelled when the connection closes.
    _pingTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec || self->_closing || self->_ended) return;
        // A peer that sent nothing, not even a pong, for three periods is gone.
        if (std::chrono::steady_clock::now() - self->_lastHeard > 3 * std::chrono::seconds(self->_options.PingSeconds)) {
            self->End();
            self->Cut();
            return;
        }
        if (!self->_pinging) {
            self->_pinging = true;
            // Called by Asio on the worker's thread once the ping went out.
            self->_socket.async_ping({}, [self](boost::system::error_code pinged) {
                self->_pinging = false;
                if (pinged) {
                    self->Cut();
                    return;
                }
                if (self->_closing) self->SendCloseWhenFree();
            });
        }
        self->Ping();
    });
}

void WebSocketSession::Close(uint16_t code, std::string reason) {
    if (_closing || _ended) return;
    _closing = true;
    _closeCode = code;
    // A close frame's reason fits in 123 bytes.
    if (reason.size() > 123) reason.resize(123);
    _closeReason = std::move(reason);
    _pingTimer.cancel();
    _closeTimer.expires_after(CloseTime);
    // Called by Asio on the worker's thread when the close handshake took too long.
    _closeTimer.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
        if (ec) return;
        if (auto self = weak.lock()) {
            self->End();
            self->Cut();
        }
    });
    SendCloseWhenFree();
}

void WebSocketSession::SendCloseWhenFree() {
    if (!_accepted || _closeSent || _ended || _writing || _pinging || !_queue.empty()) return;
    _closeSent = true;
    // Called by Asio on the worker's thread once our close frame went out (the read under way
    // then ends with the peer's answer).
    _socket.async_close(websocket::close_reason(static_cast<websocket::close_code>(_closeCode), _closeReason),
                        [self = shared_from_this()](boost::system::error_code ec) {
                            if (ec) {
                                self->End();
                                self->Cut();
                            }
                        });
}

bool WebSocketSession::IsOpen() const { return _accepted && !_closing && !_ended; }

const std::string& WebSocketSession::RemoteAddress() const { return _slot.Address(); }

void WebSocketSession::OnStop() {
    if (!_accepted) {
        Cut();
        return;
    }
    Close(1001, "service stopping");
}

void WebSocketSession::ForceClose() {
    End();
    Cut();
}

void WebSocketSession::Cut() {
    _pingTimer.cancel();
    _closeTimer.cancel();
    beast::get_lowest_layer(_socket).close();
}

void WebSocketSession::End() {
    if (_ended) return;
    _ended = true;
    _closing = true;
    _queue.clear();
    _pingTimer.cancel();
    // The events go with the call, so that what they hold (often this socket) is let go.
    WebSocketEvents events = std::move(_events);
    _events = WebSocketEvents{};
    if (_accepted && events.Closed) events.Closed();
}

}  // namespace server
