#pragma once
// The app's HTTP client as the rest of the app sees it: GET, POST and PUT with headers and byte
// bodies, a download streamed into a file with progress, a picture fetched straight into a
// texture, and a multipart form upload. Every call starts the transfer and returns a request
// handle at once; the transfer runs in the background and its outcome is read on the main thread
// (frame tasks poll IsDone() once per frame). Dropping the handle cancels the transfer and frees
// what it holds.
//
// No network library shows through this header; platform/http/SoupHttp.h is the implementation.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Texture.h"

namespace platform {

enum class HttpMethod { Get, Post, Put };

std::string_view HttpMethodName(HttpMethod method);

struct HttpHeader {
    std::string Name;
    std::string Value;
};

// How a finished request went.
struct HttpResponse {
    // The exchange completed: an answer arrived and was read to its end (whatever its status).
    // False for connection failures, TLS failures, time limits, cancellation and local file errors.
    bool TransferCompleted = false;
    // The answer's status, 0 when no answer arrived.
    int Status = 0;
    // The answer body as bytes (empty for downloads into a file).
    std::string Body;
    // The error text: empty on success; for an error status "HTTP/1.1 404 Not Found"; otherwise the
    // failure's own message ("Connection timed out: ...", a TLS error, ...).
    std::string Error;
    // Set by picture requests that decoded their answer.
    std::shared_ptr<engine::Texture> Picture;

    // Statuses of 400 and above count as errors; redirects are followed by the client.
    bool HasErrorStatus() const { return Status >= 400; }
    // Completed with a status that is not an error.
    bool Succeeded() const { return TransferCompleted && !HasErrorStatus() && Error.empty(); }
};

// One request under way or done. Main thread only.
class HttpRequest {
public:
    virtual ~HttpRequest() = default;
    virtual bool IsDone() const = 0;
    // Valid once IsDone().
    virtual const HttpResponse& Response() const = 0;
    // Fraction 0..1 of the answer body received (0 while the length is unknown, 1 when done).
    virtual float DownloadProgress() const = 0;
    // Fraction 0..1 of the request body sent (1 when there is none and the request went out).
    virtual float UploadProgress() const = 0;
    // Ends the transfer now; IsDone() turns true with the error "Cancelled". Also done on drop.
    virtual void Cancel() = 0;
};

// One part of a multipart/form-data body: a form field, or a file when FileName is set.
struct FormPart {
    std::string Name;
    std::string Data;
    // Set: the part carries a file of that name; its ContentType defaults to
    // application/octet-stream.
    std::string FileName;
    std::string ContentType;
};

class Http {
public:
    virtual ~Http() = default;

    // Sends a request with `headers` and `body` (sent as given; empty for none) and keeps the
    // whole answer body.
    virtual std::unique_ptr<HttpRequest> Send(HttpMethod method, std::string_view url,
                                              const std::vector<HttpHeader>& headers,
                                              std::string body) = 0;

    // GET whose answer body streams into `path`. The body goes to "<path>.part" first (missing
    // directories are made) and replaces `path` by rename only when the whole answer arrived
    // with a non-error status, so a failed or cancelled download never leaves a broken file and
    // an earlier good file stays.
    virtual std::unique_ptr<HttpRequest> Download(std::string_view url,
                                                  const std::vector<HttpHeader>& headers,
                                                  std::string path) = 0;

    // GET of a PNG or JPEG picture, decoded into Response().Picture. A picture that does not
    // decode fails the request with the decoder's message.
    virtual std::unique_ptr<HttpRequest> GetPicture(std::string_view url,
                                                    const std::vector<HttpHeader>& headers) = 0;

    // POST of a multipart/form-data body (RFC 7578); the Content-Type header carries the boundary.
    virtual std::unique_ptr<HttpRequest> PostForm(std::string_view url,
                                                  const std::vector<HttpHeader>& headers,
                                                  const std::vector<FormPart>& parts) = 0;
};

}  // namespace platform
