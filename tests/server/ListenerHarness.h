#pragma once
// An HttpListener on 127.0.0.1 for one transport test: certificates of a fresh authority in the
// test's own folder, a port picked by the system, the test's limits, and a handler that routes
// through a Router the test fills and hands WebSocket upgrades of "/ws" to the test's service. It
// counts the handler's Answer calls, so a test can tell that a refused body never reached it.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "server/HttpListener.h"
#include "server/Router.h"

namespace server::test {

struct ListenerSetup {
    HttpLimits Limits;
    int Threads = 1;
    // Adds the routes; called on each listener thread as its handler is made.
    std::function<void(Router&)> Routes;
    // Takes the upgrades of "/ws"; null: none are taken.
    std::shared_ptr<WebSocketService> WebSockets;
};

class ListenerHarness {
public:
    explicit ListenerHarness(ListenerSetup setup);
    ~ListenerHarness();
    ListenerHarness(const ListenerHarness&) = delete;
    ListenerHarness& operator=(const ListenerHarness&) = delete;

    bool Started() const { return _listener != nullptr; }
    const std::string& StartError() const { return _startError; }
    int Port() const { return _listener->Port(); }
    const std::string& CaFile() const { return _caFile; }
    const std::string& Folder() const { return _folder; }
    HttpListener& Listener() { return *_listener; }
    // How often a handler's Answer ran, on any thread.
    int Answers() const { return _answers->load(); }

private:
    std::string _folder;
    std::string _caFile;
    std::shared_ptr<std::atomic<int>> _answers = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<HttpListener> _listener;
    std::string _startError;
};

}  // namespace server::test
