#pragma once
// The app-wide map from id (a device's client id) to its WebSocketProvider: every part that asks
// for the same id shares one connection. Providers are made on first request and live for the
// whole run. SetClient gives the WebSocket client that providers connect with; SetAccessToken
// tells whose device this is (the signed-in user's access token, sent on every connect).

#include <functional>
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
    // Asked at every Connect for the signed-in user's access token ("" when signed out); the
    // relay binds a connection that brings one to its user. Null (the default) sends none.
    static void SetAccessToken(std::function<std::string()> provider);
    // The token the next Connect brings ("" for none). Never log it.
    static std::string AccessToken();
    // The opening handshake's headers for the token of the moment.
    static platform::WebSocketHeaders Headers();

private:
    static std::map<std::string, std::unique_ptr<WebSocketProvider>>& Dic();
    inline static std::shared_ptr<platform::WebSocketClient> _client;
    inline static std::function<std::string()> _accessToken;
};

}  // namespace remote
