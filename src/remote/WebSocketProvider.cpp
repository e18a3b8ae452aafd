#include "remote/WebSocketProvider.h"

#include "engine/Assert.h"
#include "engine/Log.h"
#include "remote/MessageJson.h"
#include "remote/SelfConnectionClosed.h"
#include "remote/WebSocketStore.h"

namespace remote {

void WebSocketProvider::Connect(const std::string& url) {
    platform::WebSocketClient* client = WebSocketStore::Client();
    ENGINE_ASSERT(client, "WebSocketProvider::Connect without a client: call WebSocketStore::SetClient at start");
    if (_websocket) _retired.push_back(std::move(_websocket));
    _websocket = client->Create(url, WebSocketStore::Headers());
    platform::WebSocketConnection* connection = _websocket.get();
    // All four run on the main thread (see platform/WebSocket.h); `this` outlives its
    // connections, which it owns.
    connection->OnOpen = [] { engine::Log::Info("Connection open!"); };
    connection->OnError = [](const std::string& error) { engine::Log::Info("Error! " + error); };
    connection->OnClose = [this](int code) {
        engine::Log::Info("Connection closed!");
        OnMessage.Invoke(std::make_shared<SelfConnectionClosed>(code));
    };
    connection->OnMessage = [this](std::string_view bytes) { Received(bytes); };
    connection->Connect();
}

void WebSocketProvider::Received(std::string_view bytes) {
    auto parsed = ParseSocketObject(bytes);
    // Relay credentials stay out of the log.
    if (parsed && parsed.Value()->Kind() == SocketObjectKind::TurnCredentialsMessage)
        engine::Log::Info("OnMessage: the service's TURN credentials");
    else
        engine::Log::Info("OnMessage:" + std::string(bytes));
    if (!parsed) {
        engine::Log::Error(parsed.Error());
        return;
    }
    OnMessage.Invoke(std::shared_ptr<SocketObject>(std::move(parsed).Value()));
}

void WebSocketProvider::SendMessage(const SocketMessage& message) {
    if (!_websocket) {
        engine::Log::Warning("WebSocket: not connected, a " + std::string(MessageClassName(message.Kind())) +
                             " was dropped");
        return;
    }
    _websocket->SendText(WriteSocketMessage(message));
}

void WebSocketProvider::Dispose() {
    if (_websocket) _websocket->Close(1000);
}

void WebSocketProvider::DispatchMessageQueue() {
    _retired.clear();
    if (_websocket) _websocket->DispatchMessageQueue();
}

}  // namespace remote
