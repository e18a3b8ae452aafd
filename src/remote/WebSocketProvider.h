#pragma once
// One device's signalling connection: connects to a URL, turns received texts into message objects
// and messages to send into text, and reports its own connection's close as a
// SelfConnectionClosed. OnMessage is raised on the main thread: received messages only when the
// owner calls DispatchMessageQueue (once per frame), closes when the client reports them. It never
// reconnects by itself.

#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/RateLimitedWarning.h"
#include "platform/WebSocket.h"
#include "remote/SocketMessage.h"

namespace remote {

class WebSocketProvider {
public:
    explicit WebSocketProvider(std::string id) : _id(std::move(id)) {}
    WebSocketProvider(const WebSocketProvider&) = delete;
    WebSocketProvider& operator=(const WebSocketProvider&) = delete;

    const std::string& Id() const { return _id; }

    // Starts a new connection (with WebSocketStore's client and access token) and returns at once; the earlier
    // connection object, if any, is dropped without further calls.
    void Connect(const std::string& url);
    // Writes the message as JSON and sends it as one text message; nothing is reported back.
    void SendMessage(const SocketMessage& message);
    // Closes the connection; its close still arrives through OnMessage.
    void Dispose();
    // Runs the parsing and OnMessage for the messages received since the last call.
    void DispatchMessageQueue();

    platform::WebSocketConnection* Connection() const { return _websocket.get(); }

    // Each received message object, and the SelfConnectionClosed of every close.
    engine::Event<const std::shared_ptr<SocketObject>&> OnMessage;

private:
    void Received(std::string_view bytes);

    std::string _id;
    std::unique_ptr<platform::WebSocketConnection> _websocket;
    // Replaced connections wait here until the next dispatch, so that a handler running inside one
    // of their callbacks never sees it destroyed under it.
    std::vector<std::unique_ptr<platform::WebSocketConnection>> _retired;
    // Messages sent while there is no connection, one burst per message kind.
    engine::RateLimitedWarning _notSent;
};

}  // namespace remote
