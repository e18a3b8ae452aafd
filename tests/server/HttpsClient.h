#pragma once
// A small synchronous HTTPS client for the service tests, on libsoup: trusts only the service's
// own certificate authority, never follows redirects (the sign-in tests read Location), and hands
// back status, headers and body.

#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupSession SoupSession;

namespace server::test {

struct HttpAnswer {
    int Status = 0;
    std::string Body;
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Error;                            // transport failure, empty when an answer came

    std::string Header(const std::string& lowerName) const {
        auto it = Headers.find(lowerName);
        return it == Headers.end() ? std::string() : it->second;
    }
};

struct HttpCall {
    std::string Method = "GET";
    std::string Url;
    std::string Body;
    std::string ContentType = "application/json";
    std::string Token;  // sent as "Authorization: Bearer <Token>" when not empty
    // "Transfer-Encoding: chunked" here sends the body in chunks, without a length.
    std::vector<std::pair<std::string, std::string>> Headers;
};

class HttpsClient {
public:
    explicit HttpsClient(const std::string& caFile);
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;
    ~HttpsClient();

    HttpAnswer Send(const HttpCall& call);
    HttpAnswer Get(const std::string& url, const std::string& token = "");

private:
    SoupSession* _session = nullptr;
};

}  // namespace server::test
