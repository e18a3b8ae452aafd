#pragma once
// The app-wide map from id (a device's client id) to its WebSocketProvider: every part that asks
// for the same id shares one connection. Providers are made on first request and live for the
// whole run. SetClient gives the WebSocket client that providers connect with.

#include <map>
#include <memory>
#include <string>

#include "platform/WebSocket.h"
#include "remote/WebSocketProvider.h"

namespace remote {

class WebSocketStore {
public:
    static WebSocketProvider& GetSocketProvider(const std::string& id);
    // The client every later Connect uses (the app sets it at start; tests set their own).
    static void SetClient(std::shared_ptr<platform::WebSocketClient> client);
    static platform::WebSocketClient* Client();

private:
    static std::map<std::string, std::unique_ptr<WebSocketProvider>>& Dic();
    inline static std::shared_ptr<platform::WebSocketClient> _client;
};

}  // namespace remote
