#include "platform/bridges/SignInActivity.h"

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "platform/bridges/AutoSignInBrowser.h"
#include "platform/bridges/SignInMessageReceiver.h"
#include "platform/bridges/SystemBrowser.h"

namespace platform {

void SignInActivity::Configure(std::string authorizeUrl, double timeoutSeconds) {
    _authorizeUrl = std::move(authorizeUrl);
    _timeoutSeconds = timeoutSeconds;
}

void SignInActivity::SetOpener(LoopbackSignIn::Opener opener) {
    _opener = std::move(opener);
}

void SignInActivity::SetAutoSignIn(std::string name, std::string passphrase, std::string caFile) {
    auto browser = std::make_shared<AutoSignInBrowser>(std::move(name), std::move(passphrase), std::move(caFile));
    _opener = [browser](const std::string& url) { return browser->Open(url); };
}

void SignInActivity::SetReceiver(std::function<void(const std::string&)> receiver) {
    _receiver = std::move(receiver);
}

bool SignInActivity::IsWxAvailable() {
    return !_authorizeUrl.empty();
}

bool SignInActivity::IsWaiting() {
    return _flow && _flow->IsWaiting();
}

void SignInActivity::Start() {
    // A second Start while the browser is still open replaces the first flow.
    if (_flow && _flow->IsWaiting()) _flow->Cancel();
    LoopbackSignIn::Opener browser = _opener ? _opener : LoopbackSignIn::Opener(&SystemBrowser::Open);
    // Without a browser here the sign-in can still be finished in one elsewhere: the flow keeps
    // listening and the address goes to the screen once the flow is under way.
    auto unopened = std::make_shared<std::string>();
    LoopbackSignIn::Opener opener = [browser, unopened](const std::string& url) {
        if (browser(url)) return true;
        engine::Log::Warning("Sign-in: no browser could be opened; the sign-in screen shows the address");
        *unopened = url;
        return true;
    };
    // The old flow may be the one whose answer is being delivered right now, with its listener
    // still on the stack: it is freed one flow later.
    _retired = std::move(_flow);
    _flow = std::make_unique<LoopbackSignIn>(_authorizeUrl, std::move(opener), _timeoutSeconds);
    auto started = _flow->Start(&SignInActivity::Deliver);
    if (!started) {
        engine::Log::Error("Sign-in: " + started.Error());
        Deliver(LoopbackSignIn::BridgeMessageJson(LoopbackSignIn::CodeCommunication, ""));
        return;
    }
    if (unopened->empty()) return;
    if (SignInMessageReceiver* screen = OpenScreen()) screen->ShowSignInLink(*unopened);
}

void SignInActivity::Cancel() {
    if (_flow) _flow->Cancel();
}

void SignInActivity::Reset() {
    _flow.reset();
    _retired.reset();
    _authorizeUrl.clear();
    _timeoutSeconds = LoopbackSignIn::DefaultTimeoutSeconds;
    _opener = nullptr;
    _receiver = nullptr;
}

SignInMessageReceiver* SignInActivity::OpenScreen() {
    engine::App* app = engine::App::TryCurrent();
    engine::Node* login = app ? app->Scenes().FindNode("Login") : nullptr;
    return login ? login->GetComponentInChildren<SignInMessageReceiver>(true) : nullptr;
}

void SignInActivity::Deliver(const std::string& json) {
    // Read before the answer is handed on: the receiver may start the next flow.
    const bool timedOut = _flow && _flow->TimedOut();
    if (_receiver) {
        _receiver(json);
        return;
    }
    SignInMessageReceiver* receiver = OpenScreen();
    if (!receiver) {
        engine::Log::Warning("Sign-in: an answer arrived but no sign-in screen is open to take it");
        return;
    }
    receiver->ReceiveMessage(json);
    // Looked up again: the screen may have gone on the answer.
    if (timedOut && (receiver = OpenScreen())) receiver->SignInTimedOut();
}

}  // namespace platform
