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
    LoopbackSignIn::Opener opener = _opener ? _opener : LoopbackSignIn::Opener(&SystemBrowser::Open);
    // The old flow may be the one whose answer is being delivered right now, with its listener
    // still on the stack: it is freed one flow later.
    _retired = std::move(_flow);
    _flow = std::make_unique<LoopbackSignIn>(_authorizeUrl, std::move(opener), _timeoutSeconds);
    auto started = _flow->Start(&SignInActivity::Deliver);
    if (!started) {
        engine::Log::Error("Sign-in: " + started.Error());
        Deliver(LoopbackSignIn::BridgeMessageJson(LoopbackSignIn::CodeCommunication, ""));
    }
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

void SignInActivity::Deliver(const std::string& json) {
    if (_receiver) {
        _receiver(json);
        return;
    }
    engine::App* app = engine::App::TryCurrent();
    engine::Node* login = app ? app->Scenes().FindNode("Login") : nullptr;
    auto* receiver = login ? login->GetComponentInChildren<SignInMessageReceiver>(true) : nullptr;
    if (!receiver) {
        engine::Log::Warning("Sign-in: an answer arrived but no sign-in screen is open to take it");
        return;
    }
    receiver->ReceiveMessage(json);
}

}  // namespace platform
