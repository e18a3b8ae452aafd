#pragma once
// The limits every connection of a listener lives under: how long each part of a request may take,
// how long an idle keep-alive connection stays, and how many connections may be open. Settings, so
// that tests can shorten them and benchmarks can lift them.

#include <cstdint>

namespace server {

struct HttpLimits {
    // The whole request head (request line and headers) must be in within this time of the
    // connection opening (the TLS handshake included) or, on a kept-alive connection, of the
    // request's first byte (KeepAliveSeconds bounds the wait for it); a client that trickles it is
    // dropped.
    int HeaderSeconds = 10;
    // A body that brings no byte for this long is dropped.
    int BodyIdleSeconds = 15;
    // A body must keep up this rate on average once BodyIdleSeconds have passed (so a 256 MiB
    // upload may take long on a slow link, but one byte a second may not).
    int64_t BodyMinBytesPerSecond = 16 * 1024;
    // A keep-alive connection with no request under way closes after this long.
    int KeepAliveSeconds = 15;
    // An answer the client does not take any of for this long ends its connection.
    int WriteSeconds = 30;
    // The WebSocket upgrade handshake must be done within this time.
    int WebSocketHandshakeSeconds = 10;
    // Open connections (WebSockets included) in all and from one address; further ones are
    // closed as they are accepted.
    int MaxConnections = 2048;
    int MaxConnectionsPerAddress = 256;
    // On Stop: how long running requests may take to finish before their connections are cut.
    int StopSeconds = 3;
};

}  // namespace server
