#pragma once
// One accepted WebSocket connection, and the service that takes a listener's WebSocket upgrades,
// as code above the transport sees them (the signalling relay). Everything here is called on the
// listener thread that owns the connection.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/ApiRequest.h"
#include "server/ApiResponse.h"

namespace server {

// What the connection tells its owner. Each may be empty. Closed comes once, last, when the
// connection is gone for whatever reason (its close handshake, a timeout, an error, Stop).
struct WebSocketEvents {
    std::function<void(std::string_view text)> Text;
    std::function<void()> Pong;
    std::function<void()> Closed;
};

struct WebSocketOptions {
    // A larger incoming message closes the connection with 1009.
    int64_t MaxMessageBytes = 1024 * 1024;
    // A ping is sent this often (0: never); pongs come back as WebSocketEvents::Pong.
    int PingSeconds = 20;
};

class WebSocket {
public:
    virtual ~WebSocket() = default;
    // Starts delivering events; call once, right after Opened.
    virtual void Listen(WebSocketEvents events) = 0;
    // Queues a text message; nothing happens once the connection is closing.
    virtual void SendText(std::string text) = 0;
    // Starts the close handshake with `code` and `reason` (queued messages go first); Closed
    // follows when it is done or when the peer does not answer in time.
    virtual void Close(uint16_t code, std::string reason) = 0;
    // Open: neither side has started closing.
    virtual bool IsOpen() const = 0;
    // The peer's IP address as text.
    virtual const std::string& RemoteAddress() const = 0;
};

class WebSocketService {
public:
    virtual ~WebSocketService() = default;
    virtual WebSocketOptions Options() const { return {}; }
    // Before the handshake, with the upgrade request's head: an answer that refuses it (403 for
    // a cross-site page), or nullopt to go on.
    virtual std::optional<ApiResponse> Admit(const ApiRequest& request) = 0;
    // After the handshake. The service keeps `socket` as long as it likes (until Closed, at the
    // latest, when the transport lets go of its own part); it calls Listen on it at once.
    virtual void Opened(const ApiRequest& request, std::shared_ptr<WebSocket> socket) = 0;
};

}  // namespace server
