#pragma once
// What a listener thread asks of each of its open connections (an HTTP session or a WebSocket)
// when it stops: to finish politely, and, once the stop's grace time is over, to end at once.
// Internal to the listener; both are called on the connection's own thread.

namespace server {

class ListenerConnection {
public:
    virtual ~ListenerConnection() = default;
    // The listener stops: an idle connection closes now, a running request is answered first
    // (and its connection then closes), a WebSocket starts its close handshake with 1001.
    virtual void OnStop() = 0;
    // The grace time is over: the socket closes now, whatever is under way.
    virtual void ForceClose() = 0;
};

}  // namespace server
