/*
 * Starts a TLS listener on one or more worker threads and stops it again. Start checks the
 * settings, loads the certificate and key, binds the port, reports it through the Bound callback
 * and only then runs the workers. The workers are all given the same configuration, TLS context
 * and connection counter, so connections are counted for the listener as a whole and not per
 * thread. After a failed bind or run the listener is destroyed, and its destructor stops the
 * workers.
 */
#include "server/HttpListener.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/system/system_error.hpp>

#include <future>
#include <vector>

#include "engine/Assert.h"
#include "server/ConnectionCounter.h"
#include "server/ListenerWorker.h"

namespace server {
namespace asio = boost::asio;

namespace {

// The server side of TLS 1.2 and 1.3 with the listener's certificate chain and key; one for all
// of a listener's threads (OpenSSL shares a context between connections on any thread).
Result<std::unique_ptr<asio::ssl::context>> MakeTlsContext(const HttpListenerConfig& config) {
    if (config.CertificateFile.empty() || config.KeyFile.empty())
        return service::Fail("certificate: give the certificate and the key file");
    auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                     asio::ssl::context::single_dh_use);
    boost::system::error_code ec;
    tls->use_certificate_chain_file(config.CertificateFile, ec);
    if (ec) return service::Fail("certificate " + config.CertificateFile + ": " + ec.message());
    // The key goes in after the chain, so that OpenSSL can report a key that does not belong to
    // the certificate.
    tls->use_private_key_file(config.KeyFile, asio::ssl::context::pem, ec);
    if (ec) return service::Fail("key " + config.KeyFile + ": " + ec.message());
    return tls;
}

class AsioHttpListener final : public HttpListener {
public:
    AsioHttpListener(HttpListenerConfig config, std::unique_ptr<asio::ssl::context> tls)
        : _config(std::move(config)),
          _tls(std::move(tls)),
          _counter(_config.Name, _config.Limits.MaxConnections, _config.Limits.MaxConnectionsPerAddress) {}
    ~AsioHttpListener() override { Stop(); }

    Result<void> Bind(const asio::ip::address& address) {
        for (int i = 0; i < _config.Threads; ++i)
            _workers.push_back(std::make_unique<ListenerWorker>(i, _config, *_tls, _counter));
        // Several threads share the port through SO_REUSEPORT, so the kernel spreads connections
        // over them; a plain probe bind first makes sure no other program holds the port
        // (SO_REUSEPORT would otherwise let two services share it silently).
        asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(_config.Port));
        if (_config.Threads == 1) {
            // With a single thread no port sharing is needed, so this plain bind is itself the
            // check that the port is free.
            if (auto bound = _workers[0]->Bind(endpoint, false); !bound.Ok()) return bound;
            _port = _workers[0]->Port();
            return {};
        }
        {
            // The probe lives only in this block: its socket must be gone before the workers bind,
            // or it would stand in their way.
            ListenerWorker probe(-1, _config, *_tls, _counter);
            if (auto bound = probe.Bind(endpoint, false); !bound.Ok()) return bound;
            // With Port 0 the kernel picks a port for the probe; writing it back makes the workers
            // share that one instead of getting a different one each.
            endpoint.port(static_cast<unsigned short>(probe.Port()));
        }
        for (auto& worker : _workers)
            if (auto bound = worker->Bind(endpoint, true); !bound.Ok()) return bound;
        _port = _workers[0]->Port();
        return {};
    }

    Result<void> Run(const HandlerFactory& factory) {
        std::vector<std::future<Result<void>>> started;
        for (auto& worker : _workers) started.push_back(worker->Run(factory));
        std::string failure;
        for (auto& future : started) {
            // Each result is waited for even after a failure, so no worker is still starting when
            // Stop runs; the first error in worker order is returned.
            Result<void> result = future.get();
            if (!result.Ok() && failure.empty()) failure = result.Error();
        }
        if (!failure.empty()) {
            Stop();
            return service::Fail(failure);
        }
        return {};
    }

    int Port() const override { return _port; }
    const HttpListenerConfig& Config() const { return _config; }

    void Stop() override {
        // The destructor calls Stop again after an explicit call, which this turns into a no-op.
        // The flag is a plain bool, so calls must not overlap.
        if (_stopped) return;
        _stopped = true;
        // Every thread stops at once, so the grace times run side by side.
        for (auto& worker : _workers) worker->BeginStop();
        for (auto& worker : _workers) worker->Join();
        _workers.clear();
    }

private:
    // Declared first because _counter is built from it; the constructor's parameter has been moved
    // from by then.
    const HttpListenerConfig _config;
    std::unique_ptr<asio::ssl::context> _tls;
    ConnectionCounter _counter;
    std::vector<std::unique_ptr<ListenerWorker>> _workers;
    int _port = 0;
    bool _stopped = false;
};

}  // namespace

Result<std::unique_ptr<HttpListener>> HttpListener::Start(HttpListenerConfig config, HandlerFactory factory) {
    if (config.Threads < 1 || config.Threads > 64) return service::Fail(config.Name + ": threads: 1 to 64");
    if (config.Port < 0 || config.Port > 65535) return service::Fail(config.Name + ": port: 0 to 65535");
    ENGINE_ASSERT(static_cast<bool>(factory), "HttpListener::Start: give a handler factory");
    boost::system::error_code ec;
    // make_address reads numeric addresses and looks up no names, so "localhost" is mapped by
    // hand, to IPv4.
    const auto address = asio::ip::make_address(config.Host == "localhost" ? "127.0.0.1" : config.Host, ec);
    if (ec) return service::Fail("host: " + config.Host + " is not an IP address");
    auto tls = MakeTlsContext(config);
    if (!tls.Ok()) return service::Fail(tls.Error());
    auto listener = std::make_unique<AsioHttpListener>(std::move(config), std::move(tls).Value());
    // A failure here destroys a listener whose workers were not run, so BeginStop and Join have to
    // work on those too.
    if (auto bound = listener->Bind(address); !bound.Ok()) return service::Fail(bound.Error());
    // Read from the listener because config was moved from above. The port is settled here even
    // when Port was 0, and no worker has been run yet.
    if (listener->Config().Bound) listener->Config().Bound(listener->Port());
    if (auto running = listener->Run(factory); !running.Ok()) return service::Fail(running.Error());
    return std::unique_ptr<HttpListener>(std::move(listener));
}

}  // namespace server
