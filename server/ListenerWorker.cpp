#include "server/ListenerWorker.h"

#include <pthread.h>
#include <sys/socket.h>

#include <boost/asio/post.hpp>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "server/HttpSession.h"

namespace server {
namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// A v4-mapped IPv6 peer ("::ffff:10.0.0.5") counts as the IPv4 address it is.
asio::ip::address Unmapped(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

}  // namespace

ListenerWorker::ListenerWorker(int index, const HttpListenerConfig& config, asio::ssl::context& tls,
                               ConnectionCounter& counter)
    : _index(index),
      _config(config),
      _tls(tls),
      _counter(counter),
      _work(asio::make_work_guard(_context)),
      _acceptor(_context),
      _stopTimer(_context),
      _acceptPause(_context) {}

ListenerWorker::~ListenerWorker() {
    BeginStop();
    Join();
    // The timers belong to the context, which goes first among the members.
    _repeating.clear();
}

Result<void> ListenerWorker::Bind(const tcp::endpoint& endpoint, bool sharePort) {
    boost::system::error_code ec;
    _acceptor.open(endpoint.protocol(), ec);
    if (ec) return service::Fail("cannot make a socket: " + ec.message());
    _acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (sharePort) {
        const int one = 1;
        if (setsockopt(_acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
            return service::Fail("cannot share the port between workers");
    }
    _acceptor.bind(endpoint, ec);
    if (ec) return service::Fail("cannot listen on port " + std::to_string(endpoint.port()) + ": " + ec.message());
    _acceptor.listen(512, ec);
    if (ec) return service::Fail("cannot listen: " + ec.message());
    return {};
}

int ListenerWorker::Port() const {
    boost::system::error_code ec;
    const auto local = _acceptor.local_endpoint(ec);
    return ec ? 0 : local.port();
}

std::future<Result<void>> ListenerWorker::Run(HttpListener::HandlerFactory factory) {
    ENGINE_ASSERT(!_thread.joinable(), "ListenerWorker::Run: run a worker once");
    std::promise<Result<void>> started;
    auto future = started.get_future();
    _thread = std::thread([this, factory = std::move(factory), started = std::move(started)]() mutable {
        Main(std::move(factory), std::move(started));
    });
    return future;
}

void ListenerWorker::Main(HttpListener::HandlerFactory factory, std::promise<Result<void>> started) {
    const std::string name = _config.Name + std::to_string(_index);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    auto made = factory(*this, _index);
    if (!made.Ok()) {
        started.set_value(service::Fail(made.Error()));
        return;
    }
    _handler = std::move(made).Value();
    ENGINE_ASSERT(_handler != nullptr, "HttpListener: the handler factory must make a handler or fail");
    Accept();
    started.set_value({});
    _context.run();
    // The stop closed every socket: let the aborted operations finish so that the connections let
    // go of the handler, then destroy the handler here, on its own thread, with what it keeps.
    _context.restart();
    _context.poll();
    _handler.reset();
    _context.poll();
    _repeating.clear();
}

void ListenerWorker::Accept() {
    // Called by Asio on this worker's thread with each accepted connection.
    _acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (_stopping || ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors, say: wait a little instead of spinning on the failing accept.
            _failures.Warn("accept", _config.Name + ": cannot accept a connection: " + ec.message());
            _acceptPause.expires_after(std::chrono::milliseconds(100));
            // Called by Asio on this worker's thread when the pause is over.
            _acceptPause.async_wait([this](boost::system::error_code waited) {
                if (!waited && !_stopping) Accept();
            });
            return;
        }
        OnAccepted(std::move(socket));
        Accept();
    });
}

void ListenerWorker::OnAccepted(tcp::socket socket) {
    boost::system::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    // The client is already gone.
    if (ec) return;
    const auto address = Unmapped(remote.address());
    std::string text = address.to_string();
    if (!_counter.TryAdd(text)) {
        // Closed before a byte is read or written; the counter logged it once for the burst.
        socket.close(ec);
        return;
    }
    socket.set_option(tcp::no_delay(true), ec);
    auto session = std::make_shared<HttpSession>(*this, std::move(socket), ConnectionSlot(&_counter, text),
                                                 address.is_loopback());
    session->Start();
}

void ListenerWorker::Every(std::chrono::milliseconds period, std::function<void()> tick) {
    ENGINE_ASSERT(period.count() > 0, "ListenerLoop::Every: give a period above zero");
    auto repeating = std::make_shared<Repeating>(Repeating{asio::steady_timer(_context), period, std::move(tick)});
    _repeating.push_back(repeating);
    Arm(repeating);
}

void ListenerWorker::Arm(const std::shared_ptr<Repeating>& repeating) {
    repeating->Timer.expires_after(repeating->Period);
    // Called by Asio on this worker's thread at each period's end, or with an error when the stop
    // cancels the timer.
    repeating->Timer.async_wait([this, weak = std::weak_ptr<Repeating>(repeating)](boost::system::error_code ec) {
        auto held = weak.lock();
        if (ec || !held || _stopping) return;
        held->Tick();
        if (!_stopping) Arm(held);
    });
}

void ListenerWorker::Post(std::function<void()> call) {
    // Run by Asio on this worker's thread.
    asio::post(_context, [call = std::move(call)]() { call(); });
}

uint64_t ListenerWorker::Register(std::weak_ptr<ListenerConnection> connection) {
    const uint64_t id = _nextId++;
    _connections.emplace(id, std::move(connection));
    return id;
}

void ListenerWorker::Unregister(uint64_t id) {
    _connections.erase(id);
    if (_stopping) FinishIfIdle();
}

std::vector<std::shared_ptr<ListenerConnection>> ListenerWorker::Connections() const {
    std::vector<std::shared_ptr<ListenerConnection>> open;
    open.reserve(_connections.size());
    for (const auto& [id, weak] : _connections)
        if (auto connection = weak.lock()) open.push_back(std::move(connection));
    return open;
}

void ListenerWorker::BeginStop() {
    if (!_thread.joinable() || _stopAsked.exchange(true)) return;
    asio::post(_context, [this]() { StopOnThread(); });
}

void ListenerWorker::Join() {
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
}

void ListenerWorker::StopOnThread() {
    if (_stopping) return;
    _stopping = true;
    boost::system::error_code ec;
    _acceptor.close(ec);
    _acceptPause.cancel();
    for (auto& repeating : _repeating) repeating->Timer.cancel();
    // OnStop may end a connection at once, which unregisters it: walk a copy.
    for (auto& connection : Connections()) connection->OnStop();
    _stopTimer.expires_after(std::chrono::seconds(_config.Limits.StopSeconds));
    // Called by Asio on this worker's thread when the grace time is over (or cancelled by Finish).
    _stopTimer.async_wait([this](boost::system::error_code waited) {
        if (!waited) ForceCloseAll();
    });
    FinishIfIdle();
}

void ListenerWorker::ForceCloseAll() {
    for (auto& connection : Connections()) connection->ForceClose();
    // Whatever still holds a connection (a handler keeping a WebSocket) lets go when the handler
    // is destroyed after the loop.
    Finish();
}

void ListenerWorker::FinishIfIdle() {
    if (_connections.empty()) Finish();
}

void ListenerWorker::Finish() {
    if (_finished) return;
    _finished = true;
    _stopTimer.cancel();
    _work.reset();
    _context.stop();
}

}  // namespace server
