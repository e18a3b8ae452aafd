#pragma once
// A WebSocket client of the signalling relay for tests: the app's libsoup client on a GLib context
// of the test's own, pumped while the test waits; it keeps every received text and the close code.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ws/SoupWebSocket.h"

typedef struct _GMainContext GMainContext;

namespace server::test {

class SignalContext {
public:
    explicit SignalContext(const std::string& caFile);
    ~SignalContext();
    platform::SoupWebSocketClient& Client() { return *_client; }
    // Pumps the context (and `also` each round) until `done` holds or `seconds` pass.
    bool RunUntil(const std::function<bool()>& done, double seconds = 5);
    void RunFor(double seconds);

private:
    GMainContext* _context;
    std::unique_ptr<platform::SoupWebSocketClient> _client;
};

class SignalPeer {
public:
    // `token`, when not empty, goes on the upgrade request as "Authorization: Bearer <token>".
    SignalPeer(SignalContext& context, const std::string& url, const std::string& token = "");
    // Connects and waits for the relay's greeting; false when it did not come.
    bool Open();
    // Connects without waiting (for connections the relay refuses as they open).
    void Connect();
    void Send(const std::string& text) { _connection->SendText(text); }
    void Close() { _connection->Close(1000); }

    // Texts received so far (dispatched on each pump).
    const std::vector<std::string>& Received();
    // Waits for a received text containing `part`; true when it came.
    bool WaitFor(const std::string& part, double seconds = 5);
    // True when no received text contains `part` after `seconds` of pumping.
    bool NeverGets(const std::string& part, double seconds = 0.5);
    bool Closed() const { return _closeCode >= 0; }
    int CloseCode() const { return _closeCode; }
    bool WaitClosed(double seconds = 5);
    void ClearReceived() { _received.clear(); }

private:
    bool Contains(const std::string& part);

    SignalContext& _context;
    std::unique_ptr<platform::WebSocketConnection> _connection;
    std::vector<std::string> _received;
    int _closeCode = -1;
};

}  // namespace server::test
