#pragma once
// One native-app sign-in in the system browser (RFC 8252): a one-shot HTTP listener on
// 127.0.0.1 with a random port and a random `state`, the sign-in page opened with
// ?redirect_uri=http://127.0.0.1:<port>/callback&state=<state>, and the browser's return to that
// address with ?code=&state=. The page the browser is left on tells the person to go back to the
// app. A return whose state differs is refused and the flow keeps waiting;
// a return with `error` set, Cancel() or the time limit end it as cancelled. The result is a
// BridgeMessage JSON text: Code 0 with the authorization code in Message, or Code -2.
//
// The listener runs on the thread-default GLib main context of the thread that calls Start (the
// app's main context, pumped once per frame on the main thread), so Done is called there.
//
// Implements: the phone's sign-in activity round trip on the desktop. Not: the sign-in page
// itself (the service's), exchanging the code (the sign-in screen does that).

#include <functional>
#include <memory>
#include <string>

#include "engine/Result.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GHashTable GHashTable;

namespace platform {

class LoopbackSignIn {
public:
    static constexpr double DefaultTimeoutSeconds = 300;
    static constexpr int CodeOk = 0;
    static constexpr int CodeCommunication = -1;
    static constexpr int CodeUserCancel = -2;

    // Opens `url` in a browser; false when no browser could be started.
    using Opener = std::function<bool(const std::string& url)>;
    using Done = std::function<void(const std::string& bridgeMessageJson)>;

    LoopbackSignIn(std::string authorizeUrl, Opener opener, double timeoutSeconds = DefaultTimeoutSeconds);
    // Stops the listener; a flow still waiting ends without calling Done.
    ~LoopbackSignIn();
    LoopbackSignIn(const LoopbackSignIn&) = delete;
    LoopbackSignIn& operator=(const LoopbackSignIn&) = delete;

    // Starts listening and opens the page. Fails (and calls nothing) when the listener cannot
    // start, the browser cannot be opened, or a flow is already waiting.
    engine::Result<void> Start(Done done);
    // Ends a waiting flow as cancelled.
    void Cancel();
    bool IsWaiting() const { return _waiting; }
    // Whether the flow ended because its time limit passed (its answer was Code -2).
    bool TimedOut() const { return _timedOut; }
    // The redirect address of the waiting flow ("" before Start).
    const std::string& RedirectUri() const { return _redirectUri; }

    static std::string BridgeMessageJson(int code, const std::string& message);
    // 32 random bytes as 64 hex digits.
    static std::string RandomState();

private:
    static void OnCallback(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                           void* self);
    static int OnTimeout(void* self);
    // `closeNow`: stop the listener at once; otherwise it closes after the response in flight.
    void Finish(int code, const std::string& authorizationCode, bool closeNow);
    void StopListener();

    std::string _authorizeUrl;
    Opener _opener;
    double _timeoutSeconds;
    Done _done;
    std::string _state;
    std::string _redirectUri;
    SoupServer* _server = nullptr;
    unsigned _timeoutSource = 0;
    bool _waiting = false;
    bool _timedOut = false;
};

}  // namespace platform
