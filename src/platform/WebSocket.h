#pragma once
// WebSocket client connections as the app sees them: open, text messages, error and close events,
// and a dispatch call that hands the received messages to the caller on its own thread. No
// library header is needed to use it; the libsoup implementation is in ws/SoupWebSocket.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One connection to one URL. Made by WebSocketClient::Create, started by Connect. All calls and
// all events happen on the main thread.
class WebSocketConnection {
public:
    virtual ~WebSocketConnection() = default;

    // The handlers; set them before Connect. Open, error and close run when the client reports
    // them (during the frame loop's pump of the event context); OnMessage runs only inside
    // DispatchMessageQueue.
    std::function<void()> OnOpen;
    std::function<void(const std::string& error)> OnError;
    // RFC 6455 close code: 1000 normal, 1006 abnormal (also after a failed connect), 1008 also
    // when the server refused the upgrade request as unauthorised or forbidden (HTTP 401, 403),
    // 0 when the peer gave none.
    std::function<void(int code)> OnClose;
    std::function<void(std::string_view bytes)> OnMessage;

    // Starts connecting and returns at once. A failure is reported as OnError, then OnClose(1006;
    // 1008 for a refused upgrade).
    virtual void Connect() = 0;
    // Sends one text message when open; otherwise the text is dropped (and logged).
    virtual void SendText(std::string_view text) = 0;
    // Starts closing with `code`; OnClose follows. Closing a connection that is not open yet
    // abandons the attempt (OnClose(1006) follows). Safe to call twice.
    virtual void Close(int code = 1000) = 0;
    // Runs OnMessage for every message received since the last call, in arrival order.
    virtual void DispatchMessageQueue() = 0;

    enum class State { Made, Connecting, Open, Closing, Closed };
    virtual State GetState() const = 0;
};

// Extra request headers of the opening handshake (name, value), such as "Authorization".
using WebSocketHeaders = std::vector<std::pair<std::string, std::string>>;

// Makes connections; one per app (it holds the trust settings and the event context).
class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    // `headers` go on the upgrade request; their values are never logged.
    virtual std::unique_ptr<WebSocketConnection> Create(const std::string& url, WebSocketHeaders headers = {}) = 0;
};

}  // namespace platform
