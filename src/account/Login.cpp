#include "account/Login.h"

#include <memory>
#include <utility>

#include "account/UserInfoBinder.h"
#include "engine/App.h"
#include "engine/Bind.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "platform/bridges/SignInActivity.h"
#include "service/BridgeMessage.h"
#include "service/JsonCodec.h"
#include "service/RecordFields.h"
#include "service/Store.h"
#include "service/UrlEncoding.h"
#include "service/User.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ClickSound.h"
#include "shell/ScreenNames.h"
#include "shell/Screens.h"
#include "shell/Toast.h"

namespace account {

namespace Names = shell::ScreenNames;

void Login::Awake() {
    // The phone fetches its current activity here; the desktop's activity needs none.
    ShowLoading(false);
}

void Login::OnDestroy() {
    if (platform::SignInActivity::IsWaiting()) platform::SignInActivity::Cancel();
}

void Login::ShowLoading(bool shown) {
    if (engine::Node* loading = Loading.Get()) loading->SetActive(shown);
    if (engine::Text* line = LoadingText.Get()) line->SetContent(WaitingText);
    if (engine::Node* spinner = Spinner.Get()) spinner->SetActive(true);
    {
        if (engine::Node* panel = LinkPanel.Get()) panel->SetActive(false);
        if (engine::Image* code = LinkCode.Get()) code->SetTexture(nullptr);
    }
}

void Login::WxLogin() {
    shell::ClickSound::Play();
    engine::Toggle* agreement = Toggle.Get();
    if (!agreement || !agreement->IsOn()) {
        shell::Toast::Message(AgreementNeeded);
        return;
    }
    ++_attempt;
    _exchanging = false;
    ShowLoading(true);
    if (!platform::SignInActivity::IsWxAvailable()) {
        // As with a phone without WeChat, the overlay stays; its cancel button takes it away.
        shell::Toast::Message(NoWeChat);
        engine::Log::Warning("Sign-in: no sign-in page address is configured");
        return;
    }
    platform::SignInActivity::Start();
}

void Login::Back() {
    shell::ClickSound::Play();
    shell::Screens::Close(Names::Login);
}

void Login::OpenYHXY() { shell::Screens::OpenAsync(Names::UserAgreement); }

void Login::OpenYSZC() { shell::Screens::OpenAsync(Names::PrivacyPolicy); }

void Login::CancelSignIn() {
    ++_attempt;
    _exchanging = false;
    if (platform::SignInActivity::IsWaiting()) platform::SignInActivity::Cancel();
    ShowLoading(false);
}

void Login::ReceiveMessage(const std::string& bridgeMessageJson) {
    auto message = service::json::ParseInto<service::BridgeMessage>(bridgeMessageJson);
    if (!message) {
        engine::Log::Warning("ReceiveMessage: not a BridgeMessage: " + message.Error());
        return;
    }
    const service::BridgeMessage& m = message.Value();
    const std::string type = m.Type ? *m.Type : "";
    // The message carries the authorization code: only its type and result are logged.
    engine::Log::Warning("ReceiveMessage:" + type + std::to_string(m.Code));
    if (type != "Login" || m.Code != 0) return;
    CodeExchange(m.Message ? *m.Message : "");
}

void Login::SignInTimedOut() {
    ++_attempt;
    _exchanging = false;
    ShowLoading(false);
    shell::Toast::Message(TimedOutText);
}

void Login::CodeExchange(const std::string& code) {
    engine::Log::Warning("WxLogin:");
    _exchanging = true;
    // The code comes from outside (the browser's return) and is percent-encoded into the query,
    // so that whatever it holds it stays one value of the one endpoint.
    GetNode().RunTask(service::WebRequestHelper::GetRequest(service::Endpoints::WxLogin(code),
                                                            engine::Bind(this, &Login::OnExchanged, _attempt)));
}

void Login::OnExchanged(std::uint64_t attempt, const std::string& answer, const std::string& error) {
    // Cancelled, or overtaken by a newer attempt, while the service was answering.
    if (attempt != _attempt || !_exchanging) return;
    _exchanging = false;
    ShowLoading(false);
    if (!error.empty()) {
        shell::Toast::Message(error);
        return;
    }
    auto parsed = service::json::ParseInto<service::User>(answer);
    if (!parsed || !parsed.Value().Id || parsed.Value().Id->empty()) {
        engine::Log::Warning("WxLogin: the answer is not a user");
        return;
    }
    auto user = std::make_shared<service::User>(std::move(parsed).Value());
    // A failed save is logged by the Store; the user stays signed in for this run all the same.
    (void)service::Store::UpdateUser(user);
    shell::Toast::Message((user->Name ? *user->Name : "") + SignedInSuffix);
    shell::Screens::Close(Names::Login);
    if (user->IsNewUser) shell::Screens::Open(Names::NewUserAlert);
    if (service::Store::RedirectFrom == service::RedirectFrom::ClassDetail) return;
    engine::App* app = engine::App::TryCurrent();
    engine::Scene* profile = app ? app->Scenes().GetSceneByName(Names::Profile) : nullptr;
    engine::Node* canvas = profile ? profile->FindRoot("Canvas") : nullptr;
    if (auto* binder = canvas ? canvas->GetComponentInChildren<UserInfoBinder>(true) : nullptr) binder->BindUserInfo();
}

void Login::ShowSignInLink(const std::string& url) {
    if (engine::Node* panel = LinkPanel.Get()) panel->SetActive(true);
    // The code and the address need the room more than the spinner does.
    if (engine::Node* spinner = Spinner.Get()) spinner->SetActive(false);
    if (engine::Text* text = LinkText.Get()) text->SetContent(url);
    if (engine::Text* line = LoadingText.Get()) line->SetContent(NoBrowserText);
    const std::string codeUrl = service::Store::AppSettings().QrGeneratorUrl() + "/action/qrcode/generate?data=" +
                                service::PercentEncode(url) + "&output=image%2Fjpeg&error=L&type=0&margin=0&size=4";
    GetNode().RunTask(ShowLinkCode(engine::Weak<Login>(this), codeUrl, _attempt));
}

engine::Task Login::ShowLinkCode(engine::Weak<Login> self, std::string codeUrl, std::uint64_t attempt) {
    auto fetch = service::WebRequestHelper::FetchPicture(std::move(codeUrl));
    std::shared_ptr<engine::Texture> texture = co_await std::move(fetch);
    Login* login = self.Get();
    if (!texture || !login || login->_attempt != attempt) co_return;
    if (engine::Image* code = login->LinkCode.Get()) code->SetTexture(texture);
}

}  // namespace account
