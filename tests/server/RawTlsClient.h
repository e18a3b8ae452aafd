#pragma once
// A TLS connection to the service that the test drives byte by byte, on OpenSSL: it sends exactly
// what it is given (a request head without its body, a body in generated pieces) and reads one
// answer, so that tests can see what the service answers before a body was sent. Trusts only the
// service's own certificate authority.

#include <openssl/ssl.h>

#include <map>
#include <string>
#include <string_view>

namespace server::test {

struct RawAnswer {
    int Status = 0;
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Body;
    std::string Error;  // empty when an answer came
};

class RawTlsClient {
public:
    RawTlsClient() = default;
    RawTlsClient(const RawTlsClient&) = delete;
    RawTlsClient& operator=(const RawTlsClient&) = delete;
    ~RawTlsClient();

    // Connects to 127.0.0.1:`port` and checks the certificate against `caFile` for "localhost".
    bool Connect(int port, const std::string& caFile, std::string* error = nullptr);
    // Sends all of `bytes`; false when the connection failed (the service closed it, say).
    bool Send(std::string_view bytes);
    // Reads one answer (head and a Content-Length body), waiting at most `timeoutSeconds`.
    RawAnswer ReadAnswer(int timeoutSeconds);

private:
    SSL_CTX* _context = nullptr;  // owned
    SSL* _ssl = nullptr;          // owned
    int _fd = -1;                 // owned
    std::string _received;
};

}  // namespace server::test
