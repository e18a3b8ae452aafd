#pragma once
// One accepted HTTPS connection of a listener thread: the TLS handshake, then HTTP/1.1 requests
// one after another on the kept-alive connection, each read head first (the handler admits it
// before a byte of its body is read), its body read in pieces under the body timeouts, its answer
// written from memory or from the file it names. A WebSocket upgrade hands the connection on to a
// WebSocketSession. Internal to the listener; everything runs on the worker's thread.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/ApiRequest.h"
#include "server/ConnectionCounter.h"
#include "server/HttpHandler.h"
#include "server/ListenerConnection.h"

namespace server {

class ListenerWorker;

class HttpSession final : public ListenerConnection, public std::enable_shared_from_this<HttpSession> {
public:
    using Stream = boost::asio::ssl::stream<boost::beast::tcp_stream>;

    // `slot` is the connection's place in the listener's counts; it moves on with an upgrade.
    HttpSession(ListenerWorker& worker, boost::asio::ip::tcp::socket socket, ConnectionSlot slot, bool fromLoopback);
    ~HttpSession() override;

    void Start();
    void OnStop() override;
    void ForceClose() override;

private:
    enum class Phase { Handshake, Idle, Head, Body, Answer, Closing };

    void OnHandshake(boost::system::error_code ec);
    void AwaitRequest();
    void ReadHead();
    void OnHead(boost::system::error_code ec);
    void Continue();
    void ReadBody();
    void OnBodyPiece(boost::system::error_code ec);
    void BodyComplete();
    void Upgrade(WebSocketService& service);
    void Respond(ApiResponse response, bool close);
    void WriteNext();
    void OnWritten(boost::system::error_code ec);
    void Answered();
    // Ends the connection after TLS close_notify. With `linger` (a body was left unread) the TCP
    // end goes out first and what the client still sends is read and dropped for a moment, so
    // that it gets the last answer before the reset that closing on unread bytes would cause.
    void Close(bool linger);
    void Linger();
    void Drop();
    bool BodyAnnounced() const;
    // A connection failure of one kind, logged once per burst.
    void Fail(const char* kind, boost::system::error_code ec);

    ListenerWorker& _worker;
    Stream _stream;
    ConnectionSlot _slot;
    const bool _fromLoopback;
    uint64_t _id = 0;
    Phase _phase = Phase::Handshake;
    boost::beast::flat_buffer _buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::buffer_body>> _parser;
    ApiRequest _request;
    Admission _admission;
    std::string _piece;
    int64_t _received = 0;
    std::chrono::steady_clock::time_point _bodyStarted;
    std::optional<boost::beast::http::response<boost::beast::http::empty_body>> _continue;
    // The answer under way: head and body source; a file slice is read piece by piece.
    std::optional<boost::beast::http::response<boost::beast::http::buffer_body>> _response;
    std::optional<boost::beast::http::response_serializer<boost::beast::http::buffer_body>> _serializer;
    std::string _body;
    int _file = -1;
    int64_t _fileOffset = 0;
    int64_t _fileRemaining = 0;
    bool _headOnly = false;
    bool _closeAfter = false;
    bool _lingerAfter = false;
    std::string _discard;
};

}  // namespace server
