#include "server/RawTlsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace server::test {

RawTlsClient::~RawTlsClient() {
    if (_ssl) SSL_free(_ssl);
    if (_context) SSL_CTX_free(_context);
    if (_fd >= 0) ::close(_fd);
}

bool RawTlsClient::Connect(int port, const std::string& caFile, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + ERR_error_string(ERR_get_error(), nullptr);
        return false;
    };
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (_fd < 0 || ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail("connect");
    _context = SSL_CTX_new(TLS_client_method());
    if (!_context) return fail("SSL_CTX_new");
    SSL_CTX_set_verify(_context, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_load_verify_locations(_context, caFile.c_str(), nullptr) != 1) return fail("CA file");
    _ssl = SSL_new(_context);
    SSL_set_fd(_ssl, _fd);
    SSL_set_tlsext_host_name(_ssl, "localhost");
    SSL_set1_host(_ssl, "localhost");
    if (SSL_connect(_ssl) != 1) return fail("TLS handshake");
    return true;
}

bool RawTlsClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        const int n = SSL_write(_ssl, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

RawAnswer RawTlsClient::ReadAnswer(int timeoutSeconds) {
    RawAnswer answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = _received.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::string head = _received.substr(0, headEnd);
                if (head.size() < 12 || head.compare(0, 5, "HTTP/") != 0) {
                    answer.Error = "not an HTTP answer";
                    return answer;
                }
                answer.Status = std::stoi(head.substr(9, 3));
                size_t at = head.find("\r\n");
                while (at != std::string::npos && at < head.size()) {
                    const size_t next = head.find("\r\n", at + 2);
                    const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
                    const size_t colon = line.find(':');
                    if (colon != std::string::npos) {
                        std::string name = line.substr(0, colon);
                        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                        size_t value = colon + 1;
                        while (value < line.size() && line[value] == ' ') ++value;
                        answer.Headers[name] = line.substr(value);
                    }
                    at = next;
                }
                if (auto length = answer.Headers.find("content-length"); length != answer.Headers.end())
                    bodyLength = std::stoul(length->second);
            }
        }
        if (headEnd != std::string::npos && _received.size() >= headEnd + 4 + bodyLength) {
            answer.Body = _received.substr(headEnd + 4, bodyLength);
            _received.erase(0, headEnd + 4 + bodyLength);
            return answer;
        }
        if (SSL_pending(_ssl) == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                answer.Error = "no answer in time";
                return answer;
            }
            pollfd wait{_fd, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        }
        char buffer[16384];
        const int n = SSL_read(_ssl, buffer, sizeof buffer);
        if (n <= 0) {
            const int reason = SSL_get_error(_ssl, n);
            if (reason == SSL_ERROR_WANT_READ) continue;
            answer.Error = "connection ended before a whole answer";
            return answer;
        }
        _received.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace server::test
