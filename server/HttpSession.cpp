#include "server/HttpSession.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <ctime>
#include <exception>
#include <limits>
#include <string_view>

#include "engine/Log.h"
#include "server/FormCodec.h"
#include "server/ListenerWorker.h"
#include "server/WebSocketSession.h"

namespace server {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr size_t PieceBytes = 64 * 1024;
constexpr uint32_t HeadLimitBytes = 16 * 1024;
// How long a closing connection still takes in what the client sends after the last answer.
constexpr auto LingerTime = std::chrono::seconds(2);

bool IsHttpError(const boost::system::error_code& ec) {
    return &ec.category() == &http::make_error_code(http::error::bad_method).category();
}

// The ends of a connection that need no log line: the client went away or was too slow.
bool IsOrdinaryEnd(const boost::system::error_code& ec) {
    return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ||
           ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
           ec == asio::error::broken_pipe || ec == beast::error::timeout;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the comma-separated header `value` lists `token` ("Upgrade: websocket").
bool HasToken(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (EqualsIgnoringCase(item, token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// A Host header we are willing to put into the addresses of an answer: a name or address with an
// optional port, nothing else.
std::string CheckedHost(std::string_view host) {
    if (host.empty() || host.size() > 255) return {};
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return {};
    }
    return std::string(host);
}

// Fills `request` from the request head; false when its path or query do not decode.
bool ReadRequestHead(const http::request_header<>& head, ApiRequest& request) {
    std::string_view target = head.target();
    // The absolute form ("https://host/path") names the same resource as its path.
    for (std::string_view scheme : {"https://", "http://"}) {
        if (target.size() > scheme.size() && EqualsIgnoringCase(target.substr(0, scheme.size()), scheme)) {
            const size_t slash = target.find('/', scheme.size());
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
            break;
        }
    }
    if (const size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
    if (target.empty() || target.front() != '/') return false;
    const size_t question = target.find('?');
    const std::string_view rawPath = target.substr(0, question);
    // An escaped "/" would let one path be spelled two ways: refuse it with the other broken ones.
    if (rawPath.find("%2F") != std::string_view::npos || rawPath.find("%2f") != std::string_view::npos) return false;
    auto path = FormCodec::Unescape(rawPath, false);
    if (!path || path->find('\0') != std::string::npos) return false;
    request.Path = std::move(*path);
    if (question != std::string_view::npos) {
        auto items = FormCodec::Decode(target.substr(question + 1), &request.BareQueryItems);
        if (!items) return false;
        request.Query = std::move(*items);
    }
    request.Method = std::string(head.method_string());
    request.Host = CheckedHost(head[http::field::host]);
    request.Authorization = std::string(head[http::field::authorization]);
    request.Range = std::string(head[http::field::range]);
    request.ContentType = std::string(head[http::field::content_type]);
    request.Origin = std::string(head[http::field::origin]);
    request.WebSocketUpgrade = HasToken(head[http::field::upgrade], "websocket");
    return true;
}

// The Date header's form (RFC 9110 IMF-fixdate), free of the process's locale.
std::string HttpDate() {
    static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[utc.tm_wday % 7], utc.tm_mday,
                  Months[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// A header a handler made that cannot break the answer's framing, which is the transport's.
bool IsSafeHeader(std::string_view name, std::string_view value) {
    if (name.empty()) return false;
    for (std::string_view framing : {"Content-Length", "Transfer-Encoding", "Connection"})
        if (EqualsIgnoringCase(name, framing)) return false;
    for (const char c : name)
        if (c <= ' ' || c == ':' || c == 0x7f) return false;
    for (const char c : value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

}  // namespace

HttpSession::HttpSession(ListenerWorker& worker, asio::ip::tcp::socket socket, ConnectionSlot slot, bool fromLoopback)
    : _worker(worker),
      _stream(beast::tcp_stream(std::move(socket)), worker.Tls()),
      _slot(std::move(slot)),
      _fromLoopback(fromLoopback) {}

HttpSession::~HttpSession() {
    if (_file >= 0) ::close(_file);
    if (_id != 0) _worker.Unregister(_id);
}

void HttpSession::Start() {
    _id = _worker.Register(weak_from_this());
    if (_worker.Stopping()) {
        Drop();
        return;
    }
    // The handshake and the first request's head share the head's deadline from the accept on.
    beast::get_lowest_layer(_stream).expires_after(std::chrono::seconds(_worker.Limits().HeaderSeconds));
    // Called by Asio on the worker's thread when the TLS handshake is done or failed.
    _stream.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](boost::system::error_code ec) { self->OnHandshake(ec); });
}

void HttpSession::OnHandshake(boost::system::error_code ec) {
    if (ec) {
        // Port scanners and plain-HTTP clients end here: one line a burst, not one per attempt.
        if (!IsOrdinaryEnd(ec)) Fail("TLS handshake failed", ec);
        Drop();
        return;
    }
    ReadHead();
}

void HttpSession::AwaitRequest() {
    _request = ApiRequest{};
    _admission = Admission{};
    _parser.reset();
    _received = 0;
    if (_worker.Stopping()) {
        Close(false);
        return;
    }
    if (_buffer.size() > 0) {
        // The next request is already coming (pipelined).
        beast::get_lowest_layer(_stream).expires_after(std::chrono::seconds(_worker.Limits().HeaderSeconds));
        ReadHead();
        return;
    }
    _phase = Phase::Idle;
    beast::get_lowest_layer(_stream).expires_after(std::chrono::seconds(_worker.Limits().KeepAliveSeconds));
    // Called by Asio on the worker's thread with the first bytes of the next request, or with the
    // end of the connection: a client that closes is noticed here at once and its socket closed.
    _stream.async_read_some(_buffer.prepare(4096), [self = shared_from_this()](boost::system::error_code ec,
                                                                               size_t bytes) {
        self->_buffer.commit(bytes);
        if (ec || self->_phase != Phase::Idle) {
            self->Drop();
            return;
        }
        beast::get_lowest_layer(self->_stream)
            .expires_after(std::chrono::seconds(self->_worker.Limits().HeaderSeconds));
        self->ReadHead();
    });
}

void HttpSession::ReadHead() {
    _phase = Phase::Head;
    _parser.emplace();
    _parser->header_limit(HeadLimitBytes);
    // The admission's limit applies; the parser's own would refuse before the handler is asked.
    _parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    // Called by Asio on the worker's thread once the whole head is in, or on failure or timeout.
    http::async_read_header(_stream, _buffer, *_parser,
                            [self = shared_from_this()](boost::system::error_code ec, size_t) { self->OnHead(ec); });
}

void HttpSession::OnHead(boost::system::error_code ec) {
    if (ec) {
        if (IsHttpError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message) {
            const int status = ec == http::error::header_limit ? 431 : 400;
            Respond(ApiResponse::Error(status, "request head: " + ec.message()), true);
            return;
        }
        if (ec == beast::error::timeout && _buffer.size() > 0)
            _worker.Failures().Warn("slow head", _worker.Config().Name + ": dropped a client whose request head took "
                                                     "longer than " +
                                                     std::to_string(_worker.Limits().HeaderSeconds) + " s");
        else if (!IsOrdinaryEnd(ec))
            Fail("reading a request failed", ec);
        Drop();
        return;
    }
    _request = ApiRequest{};
    _request.RemoteAddress = _slot.Address();
    _request.FromLoopback = _fromLoopback;
    const auto& head = _parser->get();
    if (!ReadRequestHead(head, _request)) {
        Respond(ApiResponse::BadRequest("path or query: broken percent-encoding"), !_parser->is_done());
        return;
    }
    HttpHandler& handler = _worker.Handler();
    if (_request.WebSocketUpgrade && beast::websocket::is_upgrade(head)) {
        if (WebSocketService* service = handler.WebSocketFor(_request)) {
            Upgrade(*service);
            return;
        }
    }
    _admission = handler.Admit(_request);
    if (_admission.Refusal) {
        ApiResponse refusal = std::move(*_admission.Refusal);
        _admission = Admission{};
        Respond(std::move(refusal), !_parser->is_done());
        return;
    }
    if (auto length = _parser->content_length(); length && *length > static_cast<uint64_t>(_admission.BodyLimit)) {
        _admission = Admission{};
        Respond(ApiResponse::Error(413, "body: larger than this endpoint accepts"), true);
        return;
    }
    if (_parser->is_done()) {
        BodyComplete();
        return;
    }
    _bodyStarted = std::chrono::steady_clock::now();
    if (EqualsIgnoringCase(head[http::field::expect], "100-continue"))
        Continue();
    else
        ReadBody();
}

void HttpSession::Continue() {
    _continue.emplace(http::status::continue_, _parser->get().version());
    beast::get_lowest_layer(_stream).expires_after(std::chrono::seconds(_worker.Limits().WriteSeconds));
    // Called by Asio on the worker's thread once the interim answer went out.
    http::async_write(_stream, *_continue, [self = shared_from_this()](boost::system::error_code ec, size_t) {
        self->_continue.reset();
        if (ec) {
            self->Drop();
            return;
        }
        self->_bodyStarted = std::chrono::steady_clock::now();
        self->ReadBody();
    });
}

void HttpSession::ReadBody() {
    _phase = Phase::Body;
    if (_piece.size() < PieceBytes) _piece.resize(PieceBytes);
    auto& body = _parser->get().body();
    body.data = _piece.data();
    body.size = _piece.size();
    body.more = true;
    beast::get_lowest_layer(_stream).expires_after(std::chrono::seconds(_worker.Limits().BodyIdleSeconds));
    // Called by Asio on the worker's thread with each piece of the body that arrived.
    http::async_read_some(_stream, _buffer, *_parser,
                          [self = shared_from_this()](boost::system::error_code ec, size_t) { self->OnBodyPiece(ec); });
}

void HttpSession::OnBodyPiece(boost::system::error_code ec) {
    if (ec == http::error::need_buffer) ec = {};
    if (ec) {
        _admission = Admission{};
        if (IsHttpError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message) {
            Respond(ApiResponse::BadRequest("request body: " + ec.message()), true);
            return;
        }
        if (ec == beast::error::timeout)
            _worker.Failures().Warn("slow body", _worker.Config().Name + ": dropped a client that sent no byte of "
                                                     "its request body for " +
                                                     std::to_string(_worker.Limits().BodyIdleSeconds) + " s");
        else if (!IsOrdinaryEnd(ec))
            Fail("reading a request body failed", ec);
        Drop();
        return;
    }
    const size_t got = _piece.size() - _parser->get().body().size;
    if (got > 0) {
        _received += static_cast<int64_t>(got);
        if (_received > _admission.BodyLimit) {
            _admission = Admission{};
            Respond(ApiResponse::Error(413, "body: larger than this endpoint accepts"), true);
            return;
        }
        if (_admission.Sink) {
            if (auto appended = _admission.Sink->Append(std::string_view(_piece.data(), got)); !appended.Ok()) {
                ApiResponse refusal = appended.Failure().ToResponse();
                _admission = Admission{};
                Respond(std::move(refusal), true);
                return;
            }
        } else {
            _request.Body.append(_piece.data(), got);
        }
    }
    if (_parser->is_done()) {
        BodyComplete();
        return;
    }
    const HttpLimits& limits = _worker.Limits();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _bodyStarted).count();
    if (seconds > limits.BodyIdleSeconds && static_cast<double>(_received) < limits.BodyMinBytesPerSecond * seconds) {
        _admission = Admission{};
        _worker.Failures().Warn("slow body rate", _worker.Config().Name + ": dropped a client whose request body "
                                                      "came slower than " +
                                                      std::to_string(limits.BodyMinBytesPerSecond) + " bytes a second");
        Drop();
        return;
    }
    ReadBody();
}

void HttpSession::BodyComplete() {
    _phase = Phase::Answer;
    std::unique_ptr<BodySink> sink = std::move(_admission.Sink);
    _admission = Admission{};
    if (sink) {
        if (auto finished = sink->Finish(); !finished.Ok()) {
            Respond(finished.Failure().ToResponse(), true);
            return;
        }
    }
    ApiResponse response;
    try {
        // Ownership of the sink passes to the handler.
        response = _worker.Handler().Answer(_request, std::move(sink));
    } catch (const std::exception& error) {
        engine::Log::Error(_request.Method + " " + _request.Path + " failed: " + error.what());
        response = ApiResponse::Error(500, "internal error");
    }
    Respond(std::move(response), false);
}

void HttpSession::Upgrade(WebSocketService& service) {
    if (auto refusal = service.Admit(_request)) {
        Respond(std::move(*refusal), !_parser->is_done());
        return;
    }
    _phase = Phase::Closing;
    // From here on the WebSocket keeps its own time.
    beast::get_lowest_layer(_stream).expires_never();
    // The stream and the connection's slot move to the WebSocket session, which keeps itself
    // alive through its own operations; this session ends when this call returns.
    auto socket = std::make_shared<WebSocketSession>(_worker, std::move(_stream), std::move(_slot), service.Options());
    socket->Accept(_parser->release(), std::move(_request), service);
}

void HttpSession::Respond(ApiResponse response, bool close) {
    _phase = Phase::Answer;
    // The path carries no query, so no code or token reaches the log.
    if (response.Status >= 500)
        engine::Log::Error(_request.Method + " " + _request.Path + " answered " + std::to_string(response.Status) +
                           ": " + response.Body);
    const bool headDone = _parser && _parser->is_header_done();
    _closeAfter = close || !headDone || !_parser->get().keep_alive() || _worker.Stopping();
    _lingerAfter = close;
    _response.emplace();
    auto& answer = *_response;
    answer.version(headDone ? _parser->get().version() : 11);
    answer.result(static_cast<unsigned>(response.Status));
    answer.set(http::field::server, _worker.Config().ServerHeader);
    answer.set(http::field::date, HttpDate());
    answer.set("X-Content-Type-Options", "nosniff");
    if (!response.ContentType.empty()) answer.set(http::field::content_type, response.ContentType);
    for (const auto& [name, value] : response.Headers) {
        if (IsSafeHeader(name, value))
            answer.insert(name, value);
        else
            engine::Log::Error(_request.Method + " " + _request.Path + ": left out the header \"" + name +
                               "\", which would break the answer or is the transport's to set");
    }
    answer.keep_alive(!_closeAfter);
    int64_t length = 0;
    _body.clear();
    if (response.File) {
        _file = ::open(response.File->Path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (_file < 0 || fstat(_file, &status) != 0) {
            engine::Log::Error(_request.Method + " " + _request.Path + ": cannot open the file to send");
            if (_file >= 0) ::close(_file);
            _file = -1;
            Respond(ApiResponse::Error(500, "cannot read the file"), close);
            return;
        }
        const int64_t size = status.st_size;
        _fileOffset = std::clamp<int64_t>(response.File->Offset, 0, size);
        _fileRemaining = std::clamp<int64_t>(response.File->Length, 0, size - _fileOffset);
        length = _fileRemaining;
    } else {
        _body = std::move(response.Body);
        length = static_cast<int64_t>(_body.size());
    }
    const int status = response.Status;
    const bool bodyless = status < 200 || status == 204 || status == 304;
    if (!bodyless) answer.content_length(static_cast<uint64_t>(length));
    _headOnly = bodyless || _request.Method == "HEAD";
    _serializer.emplace(answer);
    beast::get_lowest_layer(_stream).expires_after(std::chrono::seconds(_worker.Limits().WriteSeconds));
    if (_headOnly) {
        // Called by Asio on the worker's thread once the head went out.
        http::async_write_header(_stream, *_serializer, [self = shared_from_this()](boost::system::error_code ec,
                                                                                    size_t) { self->OnWritten(ec); });
        return;
    }
    WriteNext();
}

void HttpSession::WriteNext() {
    auto& body = _response->body();
    if (_file >= 0 && _fileRemaining > 0) {
        if (_piece.size() < PieceBytes) _piece.resize(PieceBytes);
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(_piece.size()), _fileRemaining));
        const ssize_t got = ::pread(_file, _piece.data(), want, _fileOffset);
        if (got <= 0) {
            // The length is promised already: only a cut connection tells the client.
            engine::Log::Error(_request.Method + " " + _request.Path + ": the file ended while it was sent");
            Drop();
            return;
        }
        _fileOffset += got;
        _fileRemaining -= got;
        body.data = _piece.data();
        body.size = static_cast<size_t>(got);
        body.more = _fileRemaining > 0;
    } else if (_file >= 0) {
        body.data = nullptr;
        body.size = 0;
        body.more = false;
    } else {
        body.data = _body.empty() ? nullptr : _body.data();
        body.size = _body.size();
        body.more = false;
    }
    beast::get_lowest_layer(_stream).expires_after(std::chrono::seconds(_worker.Limits().WriteSeconds));
    // Called by Asio on the worker's thread when this piece (and the head, the first time) went out.
    http::async_write(_stream, *_serializer,
                      [self = shared_from_this()](boost::system::error_code ec, size_t) { self->OnWritten(ec); });
}

void HttpSession::OnWritten(boost::system::error_code ec) {
    if (ec == http::error::need_buffer) {
        WriteNext();
        return;
    }
    if (ec) {
        if (!IsOrdinaryEnd(ec)) Fail("writing an answer failed", ec);
        Drop();
        return;
    }
    Answered();
}

void HttpSession::Answered() {
    _serializer.reset();
    _response.reset();
    if (_file >= 0) ::close(_file);
    _file = -1;
    // A large answer's memory is not kept for the connection's next requests.
    if (_body.capacity() > PieceBytes) std::string().swap(_body);
    _body.clear();
    if (_closeAfter) {
        Close(_lingerAfter);
        return;
    }
    AwaitRequest();
}

void HttpSession::Close(bool linger) {
    _phase = Phase::Closing;
    beast::get_lowest_layer(_stream).expires_after(LingerTime);
    // The client's close_notify is not waited for: marking it as received makes the shutdown send
    // ours and complete.
    SSL_set_shutdown(_stream.native_handle(), SSL_RECEIVED_SHUTDOWN);
    // Called by Asio on the worker's thread once our close_notify went out.
    _stream.async_shutdown([self = shared_from_this(), linger](boost::system::error_code ec) {
        if (ec) {
            self->Drop();
            return;
        }
        if (!linger) {
            self->Drop();
            return;
        }
        boost::system::error_code ignored;
        beast::get_lowest_layer(self->_stream).socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        self->Linger();
    });
}

void HttpSession::Linger() {
    if (_discard.empty()) _discard.resize(16 * 1024);
    // Called by Asio on the worker's thread with bytes the client still sent, which are dropped,
    // until it closes its end or the linger time is over.
    beast::get_lowest_layer(_stream).async_read_some(
        asio::buffer(_discard.data(), _discard.size()), [self = shared_from_this()](boost::system::error_code ec, size_t) {
            if (ec) {
                self->Drop();
                return;
            }
            self->Linger();
        });
}

void HttpSession::Drop() {
    _phase = Phase::Closing;
    // Cancels what is under way; the operations' handlers let go of the session, which closes
    // the descriptor for good when the last one returns.
    beast::get_lowest_layer(_stream).close();
}

void HttpSession::OnStop() {
    switch (_phase) {
        case Phase::Handshake:
        case Phase::Idle:
        case Phase::Head:
            Drop();
            break;
        case Phase::Body:
        case Phase::Answer:
        case Phase::Closing:
            // A running request is answered (with Connection: close, as the worker stops).
            break;
    }
}

void HttpSession::ForceClose() { Drop(); }

void HttpSession::Fail(const char* kind, boost::system::error_code ec) {
    _worker.Failures().Warn(kind, _worker.Config().Name + ": " + kind + ": " + ec.message());
}

}  // namespace server
