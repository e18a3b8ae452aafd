#include "server/signal/SignalPeer.h"

#include <glib.h>

#include <chrono>
#include <thread>

namespace server::test {

SignalContext::SignalContext(const std::string& caFile) : _context(g_main_context_new()) {
    platform::SoupWebSocketOptions options;
    options.Context = _context;
    options.CaFile = caFile;
    auto client = platform::SoupWebSocketClient::Create(options);
    if (client) _client = std::move(client).Value();
}

SignalContext::~SignalContext() {
    _client.reset();
    // Let libsoup finish what the closed connections left on the context.
    for (int i = 0; i < 100 && g_main_context_pending(_context); ++i) g_main_context_iteration(_context, FALSE);
    g_main_context_unref(_context);
}

bool SignalContext::RunUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        g_main_context_push_thread_default(_context);
        while (g_main_context_pending(_context)) g_main_context_iteration(_context, FALSE);
        g_main_context_pop_thread_default(_context);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void SignalContext::RunFor(double seconds) {
    RunUntil([] { return false; }, seconds);
}

SignalPeer::SignalPeer(SignalContext& context, const std::string& url, const std::string& token)
    : _context(context),
      _connection(context.Client().Create(
          url, token.empty() ? platform::WebSocketHeaders{} : platform::WebSocketHeaders{{"Authorization", "Bearer " + token}})) {
    _connection->OnMessage = [this](std::string_view text) { _received.emplace_back(text); };
    _connection->OnClose = [this](int code) { _closeCode = code; };
}

bool SignalPeer::Open() {
    Connect();
    return WaitFor("SocketConnectSuccess");
}

void SignalPeer::Connect() { _connection->Connect(); }

const std::vector<std::string>& SignalPeer::Received() {
    _connection->DispatchMessageQueue();
    return _received;
}

bool SignalPeer::Contains(const std::string& part) {
    for (const std::string& text : Received())
        if (text.find(part) != std::string::npos) return true;
    return false;
}

bool SignalPeer::WaitFor(const std::string& part, double seconds) {
    return _context.RunUntil([&] { return Contains(part); }, seconds);
}

bool SignalPeer::NeverGets(const std::string& part, double seconds) {
    _context.RunFor(seconds);
    return !Contains(part);
}

bool SignalPeer::WaitClosed(double seconds) {
    return _context.RunUntil([&] { return Closed(); }, seconds);
}

}  // namespace server::test
