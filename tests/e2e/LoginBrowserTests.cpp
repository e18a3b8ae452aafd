// The sign-in screen with a real browser: headless Chromium is handed the address the sign-in
// activity opens, the service's own sign-in page is filled in and submitted inside it (through
// the browser's DevTools protocol), and the browser's return to the loopback listener signs the
// user in; the page the browser is left on tells the person to go back to the app.

#include <gtest/gtest.h>

#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "account/LoginSupport.h"
#include "server/Certificates.h"
#include "server/pairing/BrowserRun.h"
#include "support/ChildProcess.h"

namespace account::testing {
namespace {

using server::test::BrowserRun;
using test::support::ChildProcess;

// One DevTools connection to the browser's page: evaluates script text and gives back the value.
class PageConnection {
public:
    PageConnection() : _session(soup_session_new()) {}
    ~PageConnection() {
        if (_socket) {
            if (soup_websocket_connection_get_state(_socket) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(_socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
            g_object_unref(_socket);
        }
        g_object_unref(_session);
    }

    // The page's DevTools address from the browser's list of targets ("" while it has none).
    std::string PageAddress(int port) {
        SoupMessage* message = soup_message_new("GET", ("http://127.0.0.1:" + std::to_string(port) + "/json/list").c_str());
        GBytes* body = soup_session_send_and_read(_session, message, nullptr, nullptr);
        g_object_unref(message);
        if (!body) return "";
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        const auto targets = nlohmann::json::parse(std::string(data ? data : "", size), nullptr, false);
        g_bytes_unref(body);
        if (!targets.is_array()) return "";
        for (const auto& target : targets)
            if (target.value("type", "") == "page") return target.value("webSocketDebuggerUrl", "");
        return "";
    }

    // Starts connecting; the frames of the test pump the default main context it completes on.
    void Connect(const std::string& address) {
        SoupMessage* message = soup_message_new("GET", address.c_str());
        soup_session_websocket_connect_async(
            _session, message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer self) {
                auto* page = static_cast<PageConnection*>(self);
                page->_socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
                page->_connectDone = true;
                if (!page->_socket) return;
                soup_websocket_connection_set_max_incoming_payload_size(page->_socket, 0);
                g_signal_connect(page->_socket, "message",
                                 G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer self) {
                                     gsize size = 0;
                                     const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                                     static_cast<PageConnection*>(self)->OnMessage(std::string(data, size));
                                 }),
                                 self);
            },
            this);
        g_object_unref(message);
    }
    bool ConnectDone() const { return _connectDone; }
    bool Connected() const { return _socket != nullptr; }

    // Sends Runtime.evaluate; Result(id) has the value once the answer came.
    int Evaluate(const std::string& script) {
        const int id = ++_lastId;
        const nlohmann::json request = {
            {"id", id},
            {"method", "Runtime.evaluate"},
            {"params", {{"expression", script}, {"returnByValue", true}}}};
        soup_websocket_connection_send_text(_socket, request.dump().c_str());
        return id;
    }
    std::optional<nlohmann::json> Result(int id) const {
        if (_answerId != id) return std::nullopt;
        return _answer;
    }

private:
    void OnMessage(const std::string& text) {
        const auto message = nlohmann::json::parse(text, nullptr, false);
        if (!message.is_object() || !message.contains("id")) return;
        _answerId = message["id"].get<int>();
        _answer = message.contains("result") && message["result"].contains("result")
                      ? message["result"]["result"].value("value", nlohmann::json())
                      : nlohmann::json();
    }

    SoupSession* _session;
    SoupWebsocketConnection* _socket = nullptr;
    bool _connectDone = false;
    int _lastId = 0;
    int _answerId = 0;
    nlohmann::json _answer;
};

class LoginBrowserTest : public LoginTest {
protected:
    void TearDown() override {
        _page.reset();
        _browser.reset();
        LoginTest::TearDown();
    }

    // Starts headless Chromium on `url` with DevTools on a port of its choosing.
    bool OpenInChromium(const std::string& url) {
        const auto files = server::Certificates::InDirectory(server::Service::CertificatePath(_dir.Path() + "/service"));
        const std::string spki = BrowserRun::SpkiHash(files.Certificate);
        EXPECT_FALSE(spki.empty()) << files.Certificate;
        std::vector<std::string> arguments = {
            "--headless=new", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-default-apps", "--disable-extensions", "--no-first-run",
            "--no-default-browser-check", "--disable-dev-shm-usage", "--remote-debugging-address=127.0.0.1",
            "--remote-debugging-port=0", "--user-data-dir=" + _dir.Path() + "/chromium",
            "--ignore-certificate-errors-spki-list=" + spki};
        if (geteuid() == 0) arguments.push_back("--no-sandbox");
        arguments.push_back(url);
        _browser = std::make_unique<ChildProcess>(BrowserRun::FindChromium(), arguments, _dir.Path() + "/chromium.log");
        return _browser->Started();
    }

    // The browser's DevTools port, from the line it logs when it listens.
    int DevToolsPort() const {
        std::smatch match;
        const std::string log = _browser ? _browser->Output() : "";
        static const std::regex listening(R"(DevTools listening on ws://127\.0\.0\.1:(\d+)/)");
        return std::regex_search(log, match, listening) ? std::stoi(match[1]) : 0;
    }

    // Evaluates `script` in the page until it gives `wanted` (scripts that read the page while it
    // loads may give nothing at first); the last value it gave.
    nlohmann::json EvaluateUntil(const std::string& script, const std::function<bool(const nlohmann::json&)>& wanted,
                                 double seconds) {
        nlohmann::json last;
        FramesUntil(
            [&] {
                const int id = _page->Evaluate(script);
                if (!FramesUntil([&] { return _page->Result(id).has_value(); }, 5)) return false;
                last = *_page->Result(id);
                if (wanted(last)) return true;
                FramesFor(0.1);
                return false;
            },
            seconds);
        return last;
    }

    std::unique_ptr<ChildProcess> _browser;
    std::unique_ptr<PageConnection> _page;
};

TEST_F(LoginBrowserTest, TheServicesSignInPageInChromiumSignsTheUserInAndSendsThePersonBack) {
    if (BrowserRun::FindChromium().empty()) {
        if (std::getenv("CI")) FAIL() << "Chromium is not installed on this CI machine (apt-get install chromium)";
        GTEST_SKIP() << "Chromium is not installed (apt-get install chromium); the browser sign-in is not tried";
    }
    std::string opened;
    platform::SignInActivity::SetOpener([&](const std::string& url) {
        opened = url;
        return OpenInChromium(url);
    });
    OpenLogin();
    Tap("Login/Page/Agreement/Toggle");
    Tap("Login/Page/WxLogin");
    ASSERT_FALSE(opened.empty());
    ASSERT_TRUE(LoadingShown());

    int port = 0;
    ASSERT_TRUE(FramesUntil([&] { return (port = DevToolsPort()) != 0; }, 30)) << _browser->Output();
    std::string address;
    ASSERT_TRUE(FramesUntil([&] { return !(address = PageConnection().PageAddress(port)).empty(); }, 30));
    _page = std::make_unique<PageConnection>();
    _page->Connect(address);
    ASSERT_TRUE(FramesUntil([&] { return _page->ConnectDone(); }, 20));
    ASSERT_TRUE(_page->Connected());

    // The service's page as a person sees it: fill in a name and a pass phrase, press the button.
    const auto form = EvaluateUntil("document.getElementById('passphrase') ? document.title : ''",
                                    [](const nlohmann::json& v) { return v.is_string() && !v.get<std::string>().empty(); },
                                    30);
    ASSERT_EQ(form, "登录 Stepback") << _browser->Output();
    const int submitted = _page->Evaluate(
        "document.getElementById('name').value = '浏览器用户';"
        "document.getElementById('passphrase').value = 'correct horse battery';"
        "document.querySelector('button[type=submit]').click(); 'sent'");
    ASSERT_TRUE(FramesUntil([&] { return _page->Result(submitted).has_value(); }, 10));

    ASSERT_TRUE(FramesUntil([&] { return !IsOpen("Login"); }, 40)) << ::testing::PrintToString(_toasts);
    auto user = service::Store::GetUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Name.value_or(""), "浏览器用户");
    EXPECT_TRUE(Toasted(std::string("浏览器用户") + account::Login::SignedInSuffix));
    EXPECT_TRUE(IsOpen("NewUserAlert"));

    const auto left = EvaluateUntil("document.body ? document.body.innerText : ''",
                                    [](const nlohmann::json& v) {
                                        return v.is_string() &&
                                               v.get<std::string>().find("登录完成，可以回到 Stepback 了") != std::string::npos;
                                    },
                                    20);
    EXPECT_NE(left.dump().find("登录完成，可以回到 Stepback 了"), std::string::npos) << left.dump();
}

}  // namespace
}  // namespace account::testing
