#pragma once
// The desktop's stand-in for the phone's sign-in activity: IsWxAvailable says whether a sign-in
// page address is configured; Start runs a LoopbackSignIn in the system browser and hands its
// answer (a BridgeMessage JSON text) to the sign-in screen on the main thread: to the receiver set
// with SetReceiver, else to the SignInMessageReceiver under the loaded "Login" object. A flow that
// cannot start is logged and answered with Code -1. Where no browser can be opened the flow waits
// all the same and the screen is handed the address (ShowSignInLink), to be opened on another
// device or pasted into a browser; a flow that runs out of time also tells the screen so
// (SignInTimedOut), after its Code -2 answer.
//
// For scripts, SetAutoSignIn replaces the browser with AutoSignInBrowser (`--signin NAME`).

#include <functional>
#include <memory>
#include <string>

#include "platform/bridges/LoopbackSignIn.h"

namespace platform {

class SignInMessageReceiver;

class SignInActivity {
public:
    // The service's sign-in page, e.g. "https://127.0.0.1:8443/signin/authorize"; empty: none.
    static void Configure(std::string authorizeUrl, double timeoutSeconds = LoopbackSignIn::DefaultTimeoutSeconds);
    // Who opens the page; the system browser unless set. An empty function restores it.
    static void SetOpener(LoopbackSignIn::Opener opener);
    // Completes the page automatically as `name` (pass phrase and CA file from the settings).
    static void SetAutoSignIn(std::string name, std::string passphrase, std::string caFile);
    static void SetReceiver(std::function<void(const std::string& bridgeMessageJson)> receiver);

    static bool IsWxAvailable();
    static void Start();
    static void Cancel();
    static bool IsWaiting();
    // Forgets the configuration and ends a waiting flow without an answer (tests, shutdown).
    static void Reset();

private:
    static void Deliver(const std::string& json);
    static SignInMessageReceiver* OpenScreen();

    inline static std::string _authorizeUrl;
    inline static double _timeoutSeconds = LoopbackSignIn::DefaultTimeoutSeconds;
    inline static LoopbackSignIn::Opener _opener;
    inline static std::function<void(const std::string&)> _receiver;
    inline static std::unique_ptr<LoopbackSignIn> _flow;
    inline static std::unique_ptr<LoopbackSignIn> _retired;
};

}  // namespace platform
