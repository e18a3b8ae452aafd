#pragma once
// A raw HTTPS and WebSocket client for the transport tests, on OpenSSL over a plain socket to
// 127.0.0.1: it writes exactly the bytes a test gives (a head without its body, a body a byte at a
// time), reads answers and WebSocket frames as they come off the wire, and tells when the server
// closed the connection. Every read has a deadline, so a test never hangs on a silent server.

#include <openssl/ssl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server::test {

struct RawAnswer {
    int Status = 0;
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Body;

    std::string Header(const std::string& lowerName) const {
        auto it = Headers.find(lowerName);
        return it == Headers.end() ? std::string() : it->second;
    }
};

struct WebSocketFrame {
    int Opcode = 0;  // 1 text, 2 binary, 8 close, 9 ping, 10 pong
    std::string Payload;
    // Of a close frame.
    int CloseCode() const;
    std::string CloseReason() const;
};

class TlsTestClient {
public:
    // Connects and completes the TLS handshake, trusting `caFile`; null when either fails.
    static std::unique_ptr<TlsTestClient> Connect(int port, const std::string& caFile, int timeoutMs = 10000);
    // Only the TCP connection, for what happens before TLS (the caps close it at accept).
    static std::unique_ptr<TlsTestClient> ConnectTcp(int port);
    ~TlsTestClient();
    TlsTestClient(const TlsTestClient&) = delete;
    TlsTestClient& operator=(const TlsTestClient&) = delete;

    // The TLS handshake of a ConnectTcp connection; false when the server ends it instead.
    bool Handshake(const std::string& caFile, int timeoutMs = 10000);
    bool Send(std::string_view bytes);
    // One answer: its head, then a Content-Length body (none for HEAD when `headRequest`).
    std::optional<RawAnswer> ReadAnswer(int timeoutMs = 10000, bool headRequest = false);
    // True when the server ends the connection (close_notify, end of stream or reset) within the
    // time, reading and dropping anything it still sends before that.
    bool ClosedWithin(int timeoutMs);

    // WebSocket: the upgrade handshake of `path`; the 101 answer, or whatever answer came.
    std::optional<RawAnswer> UpgradeWebSocket(const std::string& path, const std::string& extraHeaders = "");
    bool SendFrame(int opcode, std::string_view payload);
    std::optional<WebSocketFrame> ReadFrame(int timeoutMs = 10000);
    // Reads frames until one of `opcode` comes, answering pings on the way (as a browser does),
    // or nullopt when none comes in time.
    std::optional<WebSocketFrame> ReadFrameOf(int opcode, int timeoutMs = 5000);

    // Bytes that came after the last answer or frame read.
    const std::string& Pending() const { return _in; }

private:
    TlsTestClient() = default;
    // Appends what arrives within the deadline; false on the connection's end or a timeout.
    bool Fill(int64_t deadlineMs);
    bool WaitReadable(int64_t deadlineMs);
    std::optional<std::string> Take(size_t bytes, int64_t deadlineMs);

    int _fd = -1;
    std::shared_ptr<SSL_CTX> _context;
    SSL* _ssl = nullptr;
    std::string _in;
    bool _ended = false;
};

// Milliseconds on the steady clock, for deadlines.
int64_t SteadyNowMs();

// Waits until `condition` holds, up to `timeoutMs`; false when it never did.
bool Eventually(const std::function<bool()>& condition, int timeoutMs);

// A request head for 127.0.0.1 ("Host: localhost"), with `headers` (each ending in CRLF) and,
// when `body` is not empty, its Content-Length and the body.
std::string RequestText(const std::string& method, const std::string& target, const std::string& headers = "",
                        const std::string& body = "");

}  // namespace server::test
