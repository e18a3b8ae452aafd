#pragma once
// The sign-in screen "Login": after the agreement box is ticked, the sign-in button starts the
// sign-in activity and shows `Loading`; the activity's answer (a BridgeMessage) with Code 0
// carries the authorization code, which is exchanged with the service for the User record that
// becomes the signed-in user. A new account is greeted by "NewUserAlert", and the profile screen,
// when loaded, shows the new user.
//
// On the desktop the activity is the browser round trip of platform::SignInActivity: `Loading`
// offers a cancel button, a wait that runs out of time ends in a toast, and where no browser
// could be opened it shows the sign-in address as text and as a QR code.

#include <cstdint>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Image.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "platform/bridges/SignInMessageReceiver.h"

namespace engine {
class Node;
}

namespace account {

class Login : public engine::Behaviour, public platform::SignInMessageReceiver {
public:
    // The toasts and log lines of the screen.
    static constexpr const char* AgreementNeeded = "请勾选用户协议";
    static constexpr const char* NoWeChat = "未检测到微信！";
    static constexpr const char* SignedInSuffix = ":登陆成功！";
    static constexpr const char* TimedOutText = "登录超时，请重试";
    // The line under the spinner while the browser is open, and when none could be opened.
    static constexpr const char* WaitingText = "请在浏览器中完成登录";
    static constexpr const char* NoBrowserText = "未能打开浏览器，请在其他设备扫码或复制下面的链接登录";

    // Set by the layout.
    engine::Weak<engine::Toggle> Toggle;
    engine::Weak<engine::Node> Loading;
    // Inside `Loading`: the spinner (while the browser is open), the line under it, and the address shown when no browser opened.
    engine::Weak<engine::Node> Spinner;
    engine::Weak<engine::Text> LoadingText;
    engine::Weak<engine::Node> LinkPanel;
    engine::Weak<engine::Text> LinkText;
    engine::Weak<engine::Image> LinkCode;

    void Awake() override;
    // A flow still waiting for the browser ends with the screen: its answer would have nowhere to go.
    void OnDestroy() override;

    void WxLogin();
    void Back();
    void OpenYHXY();
    void OpenYSZC();
    // Ends the wait for the browser and hides `Loading`; an exchange under way is dropped.
    void CancelSignIn();

    void ReceiveMessage(const std::string& bridgeMessageJson) override;
    void SignInTimedOut() override;
    void ShowSignInLink(const std::string& url) override;

    // Whether a code exchange with the service is under way.
    bool IsExchanging() const { return _exchanging; }

    std::string TypeName() const override { return "Login"; }

private:
    void ShowLoading(bool shown);
    void CodeExchange(const std::string& code);
    void OnExchanged(std::uint64_t attempt, const std::string& answer, const std::string& error);
    static engine::Task ShowLinkCode(engine::Weak<Login> self, std::string codeUrl, std::uint64_t attempt);

    // Counts sign-in attempts, so that an answer or a QR picture of an abandoned one is dropped.
    std::uint64_t _attempt = 0;
    bool _exchanging = false;
};

}  // namespace account
