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
    // Only the kind and size are logged: the texts carry the session descriptions' ICE passwords,
    // the candidates' LAN addresses and the relay's credentials, none of which belongs in a log.
    const std::string size = " (" + std::to_string(bytes.size()) + " bytes)";
    if (parsed && parsed.Value()->Kind() == SocketObjectKind::TurnCredentialsMessage)
        engine::Log::Info("OnMessage: the service's TURN credentials" + size);
    else if (parsed) {
        const std::string_view kind = MessageClassName(parsed.Value()->Kind());
        engine::Log::Info("OnMessage: " + std::string(kind.empty() ? "untyped message" : kind) + size);
    }
    else
        engine::Log::Info("OnMessage: unreadable" + size);
    if (!parsed) {
        engine::Log::Error(parsed.Error());
        return;
    }
    OnMessage.Invoke(std::shared_ptr<SocketObject>(std::move(parsed).Value()));
}

void WebSocketProvider::SendMessage(const SocketMessage& message) {
    if (!_websocket) {
        // A caller that keeps sending while the connection is down would write this once per message.
        const std::string kind(MessageClassName(message.Kind()));
        _notSent.Warn(kind, "WebSocket: not connected, a " + kind + " was dropped");
        return;
    }
    _websocket->SendText(WriteSocketMessage(message));
}

void WebSocketProvider::Dispose() {
    if (_websocket) _websocket->Close(1000);
}

void WebSocketProvider::DispatchMessageQueue() {
    _retired.clear();
    _notSent.Flush();
    if (_websocket) _websocket->DispatchMessageQueue();
}

}  // namespace remote
