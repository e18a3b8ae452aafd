#pragma once
// One accepted WebSocket connection of a listener thread, as the WebSocket interface hands it to
// the service that took the upgrade: the handshake under its deadline, text messages both ways
// (writes queued, one at a time), pings at the service's period with the pongs reported, the
// message size cap (1009), and a close handshake that sends what is queued first and ends the
// connection when it is done or after a few seconds. Internal to the listener; everything runs on
// the worker's thread.

#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "server/ApiRequest.h"
#include "server/ConnectionCounter.h"
#include "server/ListenerConnection.h"
#include "server/WebSocket.h"

namespace server {

class ListenerWorker;

class WebSocketSession final : public WebSocket,
                               public ListenerConnection,
                               public std::enable_shared_from_this<WebSocketSession> {
public:
    using TlsStream = boost::asio::ssl::stream<boost::beast::tcp_stream>;
    using Upgrade = boost::beast::http::request<boost::beast::http::buffer_body>;

    WebSocketSession(ListenerWorker& worker, TlsStream stream, ConnectionSlot slot, WebSocketOptions options);
    ~WebSocketSession() override;

    // Answers the upgrade `upgrade`; once the handshake is done, hands the connection to
    // `service` (which lives on the worker's thread as long as the listener's handler).
    void Accept(Upgrade upgrade, ApiRequest request, WebSocketService& service);

    void Listen(WebSocketEvents events) override;
    void SendText(std::string text) override;
    void Close(uint16_t code, std::string reason) override;
    bool IsOpen() const override;
    const std::string& RemoteAddress() const override;

    void OnStop() override;
    void ForceClose() override;

private:
    void Read();
    void WriteNext();
    void Ping();
    void SendCloseWhenFree();
    void Cut();
    // The connection is gone: Closed, once.
    void End();

    ListenerWorker& _worker;
    boost::beast::websocket::stream<TlsStream> _socket;
    ConnectionSlot _slot;
    const WebSocketOptions _options;
    uint64_t _id = 0;
    Upgrade _upgrade;
    ApiRequest _request;
    WebSocketEvents _events;
    boost::beast::flat_buffer _incoming;
    std::deque<std::string> _queue;
    boost::asio::steady_timer _pingTimer;
    boost::asio::steady_timer _closeTimer;
    bool _accepted = false;
    bool _writing = false;
    bool _pinging = false;
    bool _closing = false;
    bool _closeSent = false;
    bool _ended = false;
    uint16_t _closeCode = 1000;
    // When the peer last sent anything (a message or a control frame).
    std::chrono::steady_clock::time_point _lastHeard;
    std::string _closeReason;
};

}  // namespace server
