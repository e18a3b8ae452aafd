#pragma once
// platform::WebSocketClient on libsoup-3. Every connection works on the app's GLib main context,
// the one the frame loop pumps (platform/net/GLibMainContextPump.h), so libsoup's callbacks run on
// the main thread during the pump: open, error and close are reported from there; received
// messages are queued and handed out by DispatchMessageQueue. Nothing is sent from another thread.
//
// Trust: the system's certificate store, plus one extra certificate authority (the local
// service's) checked in the handshake message's accept-certificate handler, which accepts a
// certificate only when it chains to that authority and names the host.
//
// Implements: ws:// and wss:// connections, text messages, close codes (an upgrade answered 401 or
// 403 closes with 1008, a policy refusal), a bound on incoming message size (1 MiB by default),
// optional keepalive pings, extra request headers on the handshake. Not: binary messages to send,
// subprotocols, proxies.

#include <memory>
#include <string>

#include "engine/Result.h"
#include "platform/WebSocket.h"

typedef struct _GMainContext GMainContext;

namespace platform {

struct SoupWebSocketOptions {
    // The context the frame loop pumps; null means the global default context.
    GMainContext* Context = nullptr;
    // A PEM certificate authority trusted in addition to the system store; empty for none.
    std::string CaFile;
    // Larger incoming messages close the connection (code 1009).
    int MaxIncomingPayloadBytes = 1024 * 1024;
    // Ping interval in seconds; 0 for none.
    int KeepaliveSeconds = 0;
    // A handshake that has not finished in this time fails (error, then close 1006).
    int ConnectTimeoutSeconds = 15;
};

class SoupWebSocketClient final : public WebSocketClient {
public:
    static engine::Result<std::unique_ptr<SoupWebSocketClient>> Create(SoupWebSocketOptions options);
    ~SoupWebSocketClient() override;

    std::unique_ptr<WebSocketConnection> Create(const std::string& url, WebSocketHeaders headers = {}) override;

    struct Impl;

private:
    explicit SoupWebSocketClient(std::shared_ptr<Impl> impl) : _impl(std::move(impl)) {}
    std::shared_ptr<Impl> _impl;
};

}  // namespace platform
