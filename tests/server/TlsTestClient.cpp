/*
 * Talks to a server on the loopback interface over a real socket, in plain TCP or TLS, with just
 * enough HTTP/1.1 and WebSocket for tests. Connecting gives a non-blocking socket, and the
 * handshake adds TLS on top; sending and reading then work the same way with or without it.
 * Incoming bytes pass through one buffer, _in: Fill appends to it, while Take and ReadAnswer
 * remove from its front. Bytes that arrive right behind an answer therefore stay there for the
 * next read, such as the first WebSocket frame after an upgrade. Timeouts become deadlines on the
 * steady clock, so the steps of one read share a single allowance.
 */
#include "server/TlsTestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace server::test {

// Only differences between two values mean anything. The steady clock does not jump when the
// system time is set, so a deadline cannot move.
int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The code is the first two payload bytes, high byte first: 0x03 0xE8 gives 3 * 256 + 232 = 1000.
// A payload too short to hold a code gives 0.
int WebSocketFrame::CloseCode() const {
    if (Payload.size() < 2) return 0;
    return (static_cast<unsigned char>(Payload[0]) << 8) | static_cast<unsigned char>(Payload[1]);
}

std::string WebSocketFrame::CloseReason() const { return Payload.size() > 2 ? Payload.substr(2) : std::string(); }

// Returns null when the socket or the connection fails; the destructor of the half-made client
// then closes the descriptor. The connect itself still blocks, as the socket turns non-blocking
// only after it.
std::unique_ptr<TlsTestClient> TlsTestClient::ConnectTcp(int port) {
    // OpenSSL writes to the socket itself: a server that closed must end a write with an error,
    // not the test process with SIGPIPE.
    static const bool ignoring = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)ignoring;
    std::unique_ptr<TlsTestClient> client(new TlsTestClient());
    client->_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client->_fd < 0) return nullptr;
    const int one = 1;
    // Small writes such as single frames go out at once instead of waiting for earlier data to be
    // acknowledged.
    setsockopt(client->_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client->_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
    // Non-blocking from here on: every wait goes through poll with a deadline.
    fcntl(client->_fd, F_SETFL, fcntl(client->_fd, F_GETFL) | O_NONBLOCK);
    return client;
}

// A failed handshake also gives null, so a caller never gets a client whose TLS is only half set
// up.
std::unique_ptr<TlsTestClient> TlsTestClient::Connect(int port, const std::string& caFile, int timeoutMs) {
    auto client = ConnectTcp(port);
    if (!client || !client->Handshake(caFile, timeoutMs)) return nullptr;
    return client;
}

namespace {

// One client context per authority file for the whole test program, so that the thousands of
// connections of a test do not each parse the authority again.
std::shared_ptr<SSL_CTX> ContextTrusting(const std::string& caFile) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<SSL_CTX>> contexts;
    // Held while the context is built too, so two threads asking for the same file do not both
    // build one.
    std::lock_guard held(lock);
    // This inserts an empty pointer for a new file. The early returns below leave it empty, so a
    // later call tries again rather than finding a broken context.
    auto& context = contexts[caFile];
    if (!context) {
        std::shared_ptr<SSL_CTX> made(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
        if (!made) return nullptr;
        // Makes the handshake fail unless the server's certificate chains to the authority in
        // caFile.
        SSL_CTX_set_verify(made.get(), SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_load_verify_locations(made.get(), caFile.c_str(), nullptr) != 1) return nullptr;
        context = std::move(made);
    }
    return context;
}

}  // namespace

bool TlsTestClient::Handshake(const std::string& caFile, int timeoutMs) {
    _context = ContextTrusting(caFile);
    if (!_context) return false;
    _ssl = SSL_new(_context.get());
    // The SSL object does not take ownership of the descriptor set this way, which is why the
    // destructor closes it separately.
    SSL_set_fd(_ssl, _fd);
    SSL_set_tlsext_host_name(_ssl, "localhost");
    SSL_set1_host(_ssl, "localhost");
    const int64_t deadline = SteadyNowMs() + timeoutMs;
    while (true) {
        // On a non-blocking socket this stops whenever it needs the peer and must be called again
        // until it reports 1 or a real error.
        const int rc = SSL_connect(_ssl);
        if (rc == 1) return true;
        const int error = SSL_get_error(_ssl, rc);
        pollfd waiting{_fd, static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
        const int64_t left = deadline - SteadyNowMs();
        if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0) return false;
    }
}

// There is no SSL_shutdown, so the server sees the TCP connection end without a close_notify.
TlsTestClient::~TlsTestClient() {
    if (_ssl) SSL_free(_ssl);
    if (_fd >= 0) close(_fd);
}

// True means all bytes were handed over; false may leave a part of them sent. The ten seconds
// cover the whole call, not each write.
bool TlsTestClient::Send(std::string_view bytes) {
    const int64_t deadline = SteadyNowMs() + 10000;
    while (!bytes.empty()) {
        int rc = 0;
        int error = 0;
        if (_ssl) {
            // After a "want" result OpenSSL expects the same data again. That holds here because
            // bytes only shrinks after a successful write.
            rc = SSL_write(_ssl, bytes.data(), static_cast<int>(bytes.size()));
            if (rc <= 0) error = SSL_get_error(_ssl, rc);
        } else {
            rc = static_cast<int>(::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
            // Translates errno into OpenSSL's codes, so that the code below handles both kinds of
            // connection alike.
            if (rc < 0) error = (errno == EAGAIN || errno == EWOULDBLOCK) ? SSL_ERROR_WANT_WRITE : SSL_ERROR_SYSCALL;
        }
        if (rc > 0) {
            bytes.remove_prefix(static_cast<size_t>(rc));
            continue;
        }
        if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return false;
        pollfd waiting{_fd, static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        const int64_t left = deadline - SteadyNowMs();
        if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0) return false;
    }
    return true;
}

bool TlsTestClient::WaitReadable(int64_t deadlineMs) {
    // Bytes that OpenSSL has already decrypted no longer show on the socket, so poll could wait in
    // vain for them.
    if (_ssl && SSL_pending(_ssl) > 0) return true;
    pollfd waiting{_fd, POLLIN, 0};
    const int64_t left = deadlineMs - SteadyNowMs();
    return left > 0 && poll(&waiting, 1, static_cast<int>(left)) > 0;
}

// Adds the result of one successful read, at most 16384 bytes, to _in. False means either that the
// deadline passed or that the connection is over; _ended tells which. The read comes before the
// wait, so data already there is taken even when the deadline has passed.
bool TlsTestClient::Fill(int64_t deadlineMs) {
    if (_ended) return false;
    char buffer[16384];
    while (true) {
        int rc = 0;
        int error = SSL_ERROR_NONE;
        if (_ssl) {
            rc = SSL_read(_ssl, buffer, sizeof buffer);
            if (rc <= 0) error = SSL_get_error(_ssl, rc);
        } else {
            rc = static_cast<int>(::recv(_fd, buffer, sizeof buffer, 0));
            if (rc < 0) error = (errno == EAGAIN || errno == EWOULDBLOCK) ? SSL_ERROR_WANT_READ : SSL_ERROR_SYSCALL;
            if (rc == 0) error = SSL_ERROR_ZERO_RETURN;
        }
        if (rc > 0) {
            _in.append(buffer, static_cast<size_t>(rc));
            return true;
        }
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (!WaitReadable(deadlineMs)) return false;
            continue;
        }
        // close_notify, end of stream, reset or a TLS failure: the connection is over.
        ERR_clear_error();
        _ended = true;
        return false;
    }
}

// Takes exactly this many bytes or none: on failure, what has arrived stays in _in. With 10 bytes
// buffered, Take(2) returns at once and leaves 8.
std::optional<std::string> TlsTestClient::Take(size_t bytes, int64_t deadlineMs) {
    while (_in.size() < bytes)
        if (!Fill(deadlineMs)) return std::nullopt;
    std::string taken = _in.substr(0, bytes);
    _in.erase(0, bytes);
    return taken;
}

// Set headRequest for an answer to HEAD, whose Content-Length describes a body that is not sent;
// waiting for it would run into the deadline.
std::optional<RawAnswer> TlsTestClient::ReadAnswer(int timeoutMs, bool headRequest) {
    const int64_t deadline = SteadyNowMs() + timeoutMs;
    while (true) {
        size_t end = _in.find("\r\n\r\n");
        while (end == std::string::npos) {
            if (!Fill(deadline)) return std::nullopt;
            end = _in.find("\r\n\r\n");
        }
        const std::string head = _in.substr(0, end);
        _in.erase(0, end + 4);
        RawAnswer answer;
        if (head.rfind("HTTP/1.", 0) != 0 || head.size() < 12) return std::nullopt;
        // "HTTP/1.1 " is 9 characters long, so the status starts at offset 9; the length check
        // above ensures room for its three digits.
        answer.Status = std::atoi(head.c_str() + 9);
        size_t line = head.find("\r\n");
        // line stands on the line break before a header. The head was cut ahead of its final line
        // break, so the last header finds no next one and runs to the end.
        while (line != std::string::npos) {
            const size_t next = head.find("\r\n", line + 2);
            const std::string header = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
            const size_t colon = header.find(':');
            if (colon != std::string::npos) {
                std::string name = header.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                std::string value = header.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                // Names are stored in lower case, so look them up that way. A repeated header
                // keeps its last value.
                answer.Headers[name] = value;
            }
            line = next;
        }
        // Interim answers (100 Continue) come before the real one.
        if (answer.Status == 100) continue;
        const std::string length = answer.Header("content-length");
        // After a 101 the following bytes are frames, not a body. An answer without a
        // Content-Length comes back with an empty Body.
        if (!headRequest && answer.Status != 101 && !length.empty()) {
            auto body = Take(static_cast<size_t>(std::stoll(length)), deadline);
            if (!body) return std::nullopt;
            answer.Body = std::move(*body);
        }
        return answer;
    }
}

// Throws away what arrives while it waits, so read wanted answers or frames first. A connection
// already known to be over gives true at once.
bool TlsTestClient::ClosedWithin(int timeoutMs) {
    const int64_t deadline = SteadyNowMs() + timeoutMs;
    while (Fill(deadline)) _in.clear();
    return _ended;
}

// Each line in extraHeaders must end with its own line break, as the blank line follows directly.
// Whatever status the server answers is returned, so the caller has to check for 101.
std::optional<RawAnswer> TlsTestClient::UpgradeWebSocket(const std::string& path, const std::string& extraHeaders) {
    const std::string request = "GET " + path +
                                " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                                extraHeaders + "\r\n";
    if (!Send(request)) return std::nullopt;
    return ReadAnswer();
}

bool TlsTestClient::SendFrame(int opcode, std::string_view payload) {
    std::string frame;
    // The high bit marks the frame as the final one of its message: a message is always sent in
    // one piece.
    frame += static_cast<char>(0x80 | opcode);
    if (payload.size() < 126) {
        frame += static_cast<char>(0x80 | payload.size());
    } else if (payload.size() < 65536) {
        // The high bit here says the payload is masked. A length of 126 means that two length
        // bytes follow, high byte first: 300 is sent as 126, 0x01, 0x2C.
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>((payload.size() >> 8) & 0xff);
        frame += static_cast<char>(payload.size() & 0xff);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((payload.size() >> shift) & 0xff);
    }
    // Clients mask every frame.
    unsigned char mask[4];
    RAND_bytes(mask, sizeof mask);
    frame.append(reinterpret_cast<const char*>(mask), sizeof mask);
    for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    return Send(frame);
}

// Returns one frame as it came, without joining fragments. Masked frames are unmasked, unmasked
// ones are taken as they are.
std::optional<WebSocketFrame> TlsTestClient::ReadFrame(int timeoutMs) {
    const int64_t deadline = SteadyNowMs() + timeoutMs;
    auto head = Take(2, deadline);
    if (!head) return std::nullopt;
    WebSocketFrame frame;
    frame.Opcode = static_cast<unsigned char>((*head)[0]) & 0x0f;
    uint64_t length = static_cast<unsigned char>((*head)[1]) & 0x7f;
    const bool masked = (static_cast<unsigned char>((*head)[1]) & 0x80) != 0;
    if (length >= 126) {
        auto extended = Take(length == 126 ? 2 : 8, deadline);
        if (!extended) return std::nullopt;
        // The 126 or 127 was only a marker, so the length starts over: bytes 0x01 0x2C give 1,
        // then 1 * 256 + 44 = 300.
        length = 0;
        for (const char c : *extended) length = (length << 8) | static_cast<unsigned char>(c);
    }
    std::string mask;
    if (masked) {
        auto read = Take(4, deadline);
        if (!read) return std::nullopt;
        mask = *read;
    }
    auto payload = Take(static_cast<size_t>(length), deadline);
    if (!payload) return std::nullopt;
    if (masked)
        for (size_t i = 0; i < payload->size(); ++i) (*payload)[i] = static_cast<char>((*payload)[i] ^ mask[i % 4]);
    frame.Payload = std::move(*payload);
    return frame;
}

// Frames with another opcode are dropped on the way. A ping among them is answered with a pong
// carrying the same payload, but when pings are what the caller asked for, they are returned
// unanswered.
std::optional<WebSocketFrame> TlsTestClient::ReadFrameOf(int opcode, int timeoutMs) {
    const int64_t deadline = SteadyNowMs() + timeoutMs;
    while (SteadyNowMs() < deadline) {
        // The clock may pass the deadline after the loop's check, hence the floor of 1 ms.
        auto frame = ReadFrame(static_cast<int>(std::max<int64_t>(1, deadline - SteadyNowMs())));
        if (!frame) return std::nullopt;
        if (frame->Opcode == opcode) return frame;
        if (frame->Opcode == 9) SendFrame(10, frame->Payload);
    }
    return std::nullopt;
}

// Checks the condition before the clock, so it runs at least once even with a timeout of 0, then
// again about every 20 ms.
bool Eventually(const std::function<bool()>& condition, int timeoutMs) {
    const int64_t deadline = SteadyNowMs() + timeoutMs;
    while (!condition()) {
        if (SteadyNowMs() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Each line in headers must end with its own line break. An empty body adds no Content-Length,
// which leaves the caller free to put one in headers.
std::string RequestText(const std::string& method, const std::string& target, const std::string& headers,
                        const std::string& body) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n" + headers;
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

}  // namespace server::test
