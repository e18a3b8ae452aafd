#pragma once
// What a listener asks of the code that answers its requests, in two steps: Admit with the head
// alone (route, method, token and size are decided before a byte of the body is read), then
// Answer when the body is in. One handler per listener thread, made and used on that thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "server/ApiRequest.h"
#include "server/ApiResponse.h"
#include "server/BodySink.h"
#include "server/WebSocket.h"

namespace server {

struct Admission {
    // Set: answered at once, the body is not read (and the connection closes after the answer
    // when the request announced one).
    std::optional<ApiResponse> Refusal;
    // The largest body this request may bring; a larger one is answered 413 without reading it
    // (Content-Length) or as soon as it passes the limit (chunked), and the connection closes.
    int64_t BodyLimit = 0;
    // Null: the body is collected into ApiRequest::Body. Set: its bytes go to the sink as they
    // arrive, and the sink is handed to Answer.
    std::unique_ptr<BodySink> Sink;
};

class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    // `request` has everything but the body. May fill PathParameters and the like for Answer.
    virtual Admission Admit(ApiRequest& request) = 0;
    // `sink` is the admission's sink after its Finish succeeded, or null.
    virtual ApiResponse Answer(ApiRequest& request, std::unique_ptr<BodySink> sink) = 0;
    // The service that takes WebSocket upgrades of `request`'s path, or null: then an upgrade
    // request is an ordinary request (and usually answered 404 or 405).
    virtual WebSocketService* WebSocketFor(const ApiRequest&) { return nullptr; }
};

}  // namespace server
