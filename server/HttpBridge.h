#pragma once
// The seam between libsoup's SoupServer and the router: turns each SoupServerMessage into an
// ApiRequest, the router's ApiResponse back into status, headers and body (file slices are mapped,
// not copied), and refuses oversized bodies with 413 before the handler runs. Implements only what
// the service's handlers need of HTTP; WebSocket upgrades are left to handlers added directly on
// the server.

#include <cstdint>
#include <functional>

#include "server/ApiRequest.h"
#include "server/ApiResponse.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace server {

struct BodyLimits {
    int64_t UploadBytes = 0;  // for POST /Upload
    int64_t OtherBytes = 0;   // for everything else
};

class HttpBridge {
public:
    using Dispatch = std::function<ApiResponse(ApiRequest&)>;

    // Adds a handler for `path` (a prefix, as libsoup matches it) that answers through `dispatch`.
    // Both the bridge's state and `dispatch` must outlive the server; call on the server's thread.
    HttpBridge(SoupServer* server, const char* path, BodyLimits limits, Dispatch dispatch);
    HttpBridge(const HttpBridge&) = delete;
    HttpBridge& operator=(const HttpBridge&) = delete;

    static ApiRequest ReadRequest(SoupServerMessage* message);
    static void WriteResponse(SoupServerMessage* message, ApiResponse response);

private:
    BodyLimits _limits;
    Dispatch _dispatch;
};

}  // namespace server
