#pragma once
// One thread of an HttpListener: its io_context, its listening socket on the listener's port, its
// HttpHandler (made and destroyed on the thread), the timers and posted calls handler code asks
// for, and the register of its open connections, which Stop walks. Internal to the listener (it
// brings Asio's headers, so only the listener's own files include it).

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/RateLimitedWarning.h"
#include "server/ConnectionCounter.h"
#include "server/HttpListener.h"
#include "server/ListenerConnection.h"

namespace server {

class ListenerWorker final : public ListenerLoop {
public:
    // `config`, `tls` and `counter` belong to the listener and outlive the worker.
    ListenerWorker(int index, const HttpListenerConfig& config, boost::asio::ssl::context& tls,
                   ConnectionCounter& counter);
    ListenerWorker(const ListenerWorker&) = delete;
    ListenerWorker& operator=(const ListenerWorker&) = delete;
    ~ListenerWorker() override;

    // Binds the listening socket (caller's thread, before Run). `sharePort` sets SO_REUSEPORT so
    // that the listener's other threads can bind the same port.
    Result<void> Bind(const boost::asio::ip::tcp::endpoint& endpoint, bool sharePort);
    int Port() const;
    // Starts the thread: it makes the handler with `factory`, begins to accept and then runs its
    // loop until the stop is done. The future tells whether the handler was made.
    std::future<Result<void>> Run(HttpListener::HandlerFactory factory);
    // Starts the stop on the worker's thread (any thread may call it); Join waits for its end.
    void BeginStop();
    void Join();

    // ListenerLoop.
    void Every(std::chrono::milliseconds period, std::function<void()> tick) override;
    void Post(std::function<void()> call) override;

    // For the connections, on the worker's thread.
    boost::asio::io_context& Context() { return _context; }
    boost::asio::ssl::context& Tls() { return _tls; }
    HttpHandler& Handler() { return *_handler; }
    const HttpListenerConfig& Config() const { return _config; }
    const HttpLimits& Limits() const { return _config.Limits; }
    bool Stopping() const { return _stopping; }
    // Connection failures of one kind are logged once per burst.
    engine::RateLimitedWarning& Failures() { return _failures; }
    uint64_t Register(std::weak_ptr<ListenerConnection> connection);
    void Unregister(uint64_t id);

private:
    struct Repeating {
        boost::asio::steady_timer Timer;
        std::chrono::milliseconds Period;
        std::function<void()> Tick;
    };

    void Main(HttpListener::HandlerFactory factory, std::promise<Result<void>> started);
    void Accept();
    void OnAccepted(boost::asio::ip::tcp::socket socket);
    void Arm(const std::shared_ptr<Repeating>& repeating);
    void StopOnThread();
    void ForceCloseAll();
    void FinishIfIdle();
    void Finish();
    std::vector<std::shared_ptr<ListenerConnection>> Connections() const;

    const int _index;
    const HttpListenerConfig& _config;
    boost::asio::ssl::context& _tls;
    ConnectionCounter& _counter;
    std::thread _thread;
    std::unique_ptr<HttpHandler> _handler;
    engine::RateLimitedWarning _failures;
    std::unordered_map<uint64_t, std::weak_ptr<ListenerConnection>> _connections;
    uint64_t _nextId = 1;
    std::vector<std::shared_ptr<Repeating>> _repeating;
    bool _stopping = false;
    bool _finished = false;
    std::atomic<bool> _stopAsked = false;
    // Declared after everything the connections use, so that connections still queued in the
    // context when it is destroyed find the worker's state intact.
    boost::asio::io_context _context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _work;
    boost::asio::ip::tcp::acceptor _acceptor;
    boost::asio::steady_timer _stopTimer;
    boost::asio::steady_timer _acceptPause;
};

}  // namespace server
