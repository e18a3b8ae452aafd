#pragma once
// An HTTPS (HTTP/1.1 and WebSocket) listener on Boost.Beast over Boost.Asio with OpenSSL: one
// port, several threads (each with its own io_context, its own listening socket on the shared
// port and its own HttpHandler, so handler state needs no lock), keep-alive that cannot leak, the
// timeouts and connection caps of HttpLimits, header-first admission and streamed bodies, and a
// graceful Stop. Implements only what the service needs of HTTP: no HTTP/2, no compression, no
// client certificates.

#include <functional>
#include <memory>
#include <string>

#include "server/HttpHandler.h"
#include "server/HttpLimits.h"
#include "server/ListenerLoop.h"
#include "service/Result.h"

namespace server {

using service::Result;

struct HttpListenerConfig {
    // Names the threads ("<Name><index>") and the log lines.
    std::string Name = "stepback-http";
    // An IP address text, "localhost" for 127.0.0.1, or "0.0.0.0"/"::" for every interface.
    std::string Host = "127.0.0.1";
    // 0: any free port (Port() tells which).
    int Port = 0;
    int Threads = 1;
    // PEM files of the server certificate (with its chain) and its key.
    std::string CertificateFile;
    std::string KeyFile;
    HttpLimits Limits;
    // The Server header of every answer.
    std::string ServerHeader = "stepback-service";
    // Called on Start's thread once the port is bound and before any handler is made, for
    // handlers that need to know the port (port 0 picks one). May be empty.
    std::function<void(int port)> Bound;
};

class HttpListener {
public:
    // Makes one thread's handler, on that thread, before it accepts anything; a failure fails
    // Start. `loop` is that thread's and outlives the handler.
    using HandlerFactory = std::function<Result<std::unique_ptr<HttpHandler>>(ListenerLoop& loop, int index)>;

    // Binds the port (refused when another program holds it), starts the threads, makes their
    // handlers; returns once every thread accepts.
    static Result<std::unique_ptr<HttpListener>> Start(HttpListenerConfig config, HandlerFactory factory);

    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;
    virtual ~HttpListener() = default;

    virtual int Port() const = 0;
    // Stops accepting, lets running requests finish (up to HttpLimits::StopSeconds), closes idle
    // keep-alive connections and every WebSocket (1001, "service stopping"), then destroys the
    // handlers on their threads and joins them. Safe to call twice; the destructor calls it.
    virtual void Stop() = 0;

protected:
    HttpListener() = default;
};

}  // namespace server
